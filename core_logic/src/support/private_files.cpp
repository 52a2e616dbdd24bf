#include "support/private_files.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_writes.hpp"

namespace fellgrove {
namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;
constexpr mode_t kSharedBits = 0077;

std::error_code last_error() { return {errno, std::system_category()}; }

// Drops the group and other bits of what `path` names itself (a link is left as it is).
std::error_code narrow(const std::filesystem::path& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return last_error();
  if (S_ISLNK(found.st_mode) || (found.st_mode & kSharedBits) == 0) return {};
  if (::chmod(path.c_str(), found.st_mode & 0700) != 0) return last_error();
  return {};
}

// The account's own private group: its primary group when that is named after it and has no other
// member. Its write bit lets no one else in.
std::optional<gid_t> own_private_group(uid_t account_id) {
  std::vector<char> buffer(16384);
  passwd account{};
  passwd* found = nullptr;
  int rc = 0;
  while ((rc = ::getpwuid_r(account_id, &account, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1U << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || found == nullptr) return std::nullopt;
  const std::string name = account.pw_name;
  const gid_t primary = account.pw_gid;
  group entry{};
  group* primary_group = nullptr;
  while ((rc = ::getgrgid_r(primary, &entry, buffer.data(), buffer.size(), &primary_group)) == ERANGE &&
         buffer.size() < (1U << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || primary_group == nullptr || name != primary_group->gr_name) return std::nullopt;
  for (char** member = primary_group->gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (name != *member) return std::nullopt;
  }
  return primary;
}

struct Judge {
  uid_t account = ::geteuid();
  std::optional<gid_t> own_group = own_private_group(account);

  // What is wrong with `found` (the metadata of `path`), if anything. A link's own mode means
  // nothing: only its owner counts.
  std::optional<ForeignEntry> operator()(const std::filesystem::path& path, const struct stat& found) const {
    const mode_t bits = found.st_mode & 07777;
    if (found.st_uid != account) return ForeignEntry{path, ForeignEntry::Hold::owner, found.st_uid, bits};
    if (S_ISLNK(found.st_mode)) return std::nullopt;
    const bool group_writes = (bits & S_IWGRP) != 0 && (!own_group || found.st_gid != *own_group);
    if ((bits & S_IWOTH) != 0 || group_writes) {
      return ForeignEntry{path, ForeignEntry::Hold::writer, found.st_uid, bits};
    }
    return std::nullopt;
  }

  // `path` by itself and, for a link, by what it leads to (a dangling link leads nowhere).
  std::expected<std::optional<ForeignEntry>, std::error_code> entry(const std::filesystem::path& path) const {
    struct stat found {};
    if (::lstat(path.c_str(), &found) != 0) {
      if (errno == ENOENT) return std::nullopt;  // gone since it was listed
      return std::unexpected(last_error());
    }
    if (auto wrong = (*this)(path, found)) return wrong;
    if (!S_ISLNK(found.st_mode)) return std::nullopt;
    if (::stat(path.c_str(), &found) != 0) {
      if (errno == ENOENT || errno == ELOOP) return std::nullopt;
      return std::unexpected(last_error());
    }
    return (*this)(path, found);
  }
};

}  // namespace

std::error_code make_private_folders(const std::filesystem::path& folder, const std::filesystem::path& within) {
  std::error_code ec;
  const std::filesystem::path base = within.empty() ? std::filesystem::path(".") : within;
  std::filesystem::create_directories(base, ec);
  if (ec) return ec;
  std::filesystem::path at = base;
  for (const auto& part : folder.lexically_relative(base)) {
    if (part == ".") continue;
    at /= part;
    if (::mkdir(at.c_str(), kFolderMode) == 0) {
      // mkdir took the umask off; the mode is set whole.
      if (::chmod(at.c_str(), kFolderMode) != 0) return last_error();
      continue;
    }
    if (errno != EEXIST) return last_error();
    if (!std::filesystem::is_directory(at, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    if (auto narrowed = narrow(at)) return narrowed;
  }
  return {};
}

std::error_code narrow_to_private(const std::filesystem::path& root) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(root, ec);
  if (status.type() == std::filesystem::file_type::not_found) return {};
  if (ec) return ec;
  if (auto narrowed = narrow(root)) return narrowed;
  if (status.type() != std::filesystem::file_type::directory) return {};
  // The iterator does not enter linked folders; `narrow` leaves the links themselves alone. One
  // entry that cannot be changed does not keep the others as they were.
  std::error_code first;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (auto narrowed = narrow(it->path()); narrowed && !first) first = narrowed;
  }
  return first ? first : ec;
}

FileDescriptor open_private_file(const std::filesystem::path& file, int flags) {
  const int base = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | flags;
  FileDescriptor fd(::open(file.c_str(), base | O_CREAT | O_EXCL, kFileMode));
  if (fd) {
    // Created here: the mode is set whole, whatever the umask took off.
    if (::fchmod(fd.get(), kFileMode) != 0) return {};
    return fd;
  }
  if (errno != EEXIST) return {};
  fd = FileDescriptor(::open(file.c_str(), base));
  if (!fd) return {};
  struct stat found {};
  if (::fstat(fd.get(), &found) != 0) return {};
  if ((found.st_mode & kSharedBits) != 0 && ::fchmod(fd.get(), found.st_mode & 0700) != 0) return {};
  return fd;
}

std::error_code write_private_file(const std::filesystem::path& file, std::string_view bytes) {
  FileDescriptor fd = open_private_file(file, O_TRUNC);
  if (!fd) return last_error();
  if (const std::error_code written = write_all(fd.get(), bytes)) return written;
  if (::close(fd.release()) != 0 && errno != EINTR) return last_error();
  return {};
}

std::expected<std::optional<ForeignEntry>, std::error_code> find_foreign_entry(const std::filesystem::path& root) {
  const Judge judge;
  auto first = judge.entry(root);
  if (!first || *first) return first;
  std::error_code ec;
  const auto status = std::filesystem::status(root, ec);
  if (status.type() != std::filesystem::file_type::directory) return std::nullopt;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    auto found = judge.entry(it->path());
    if (!found || *found) return found;
  }
  if (ec) return std::unexpected(ec);
  return std::nullopt;
}

}  // namespace fellgrove
