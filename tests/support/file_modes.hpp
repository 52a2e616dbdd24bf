#pragma once
// File modes in tests: the process's umask set for a scope (what a member's shell may have set),
// the permission bits of a path itself (a link's own, not its target's), files given to another
// account of the machine, and a tree's listing that tells whether anything in it changed.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace fellgrove::testing {

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

// The permission bits, or -1 when the path does not exist.
inline int mode_of(const std::filesystem::path& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return -1;
  return static_cast<int>(found.st_mode & 07777);
}

// The account fixtures are given to as another account of the machine would own them ("nobody").
inline constexpr uid_t kOtherAccount = 65534;

// Gives `path` itself (a link, not its target) to that account and its group. The reason when
// this process may not (only root may): tests skip with it.
inline std::string give_to_other_account(const std::filesystem::path& path) {
  if (::lchown(path.c_str(), kOtherAccount, kOtherAccount) == 0) return {};
  return "this test gives files to another account (uid 65534), which only root may: " + std::string(std::strerror(errno));
}

// Each file and folder of the tree at `root` (`root` included) with its size, mode and its last
// change of content and of metadata, to the nanosecond: two listings are equal when nothing in
// the tree was written, narrowed or given away.
using TreeListing = std::map<std::string, std::tuple<std::uintmax_t, int, std::int64_t, std::int64_t>>;
inline TreeListing tree_listing(const std::filesystem::path& root) {
  TreeListing out;
  const auto note = [&](const std::filesystem::path& p) {
    struct stat found {};
    if (::lstat(p.c_str(), &found) != 0) return;
    const auto nanoseconds = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    out[p.string()] = {static_cast<std::uintmax_t>(found.st_size), static_cast<int>(found.st_mode & 07777),
                       nanoseconds(found.st_mtim), nanoseconds(found.st_ctim)};
  };
  note(root);
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    note(it->path());
  }
  return out;
}

}  // namespace fellgrove::testing
