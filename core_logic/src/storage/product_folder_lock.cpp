/*
 * Opens the lock file, then asks for the flock without waiting, and keeps three outcomes apart: an
 * error, an empty optional when the lock is taken, and an object whose descriptor keeps the lock
 * held.
 */
#include "storage/product_folder_lock.hpp"

#include <sys/file.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "support/private_files.hpp"

namespace fellgrove {

Result<std::optional<ProductFolderLock>> ProductFolderLock::try_hold(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kProductFolderLockFileName;
  const auto failure = [&](int error) {
    return fail(CoreError::storage(
        fmt::format("Failed to lock the product folder with {}: {}", file.string(), std::system_category().message(error))));
  };
  FileDescriptor fd = open_private_file(file, 0);
  if (!fd) return failure(errno);
  // EINTR only means a signal cut the call short, so it is tried again.
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<ProductFolderLock>();
    if (errno != EINTR) return failure(errno);
  }
  return std::optional<ProductFolderLock>(ProductFolderLock(std::move(fd)));
}

}  // namespace fellgrove
