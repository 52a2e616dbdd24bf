#pragma once
// One program per product folder: an exclusive advisory lock (flock) on the lock file in the
// folder, held while the object lives. The kernel drops it when the process ends however it ends,
// so a crash never leaves the folder locked. A second holder in the same process is refused too
// (each opening is its own lock). Move-only.

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "support/core_error.hpp"
#include "support/file_descriptor.hpp"

namespace fellgrove {

inline constexpr std::string_view kProductFolderLockFileName = "instance.lock";

class ProductFolderLock {
 public:
  // The lock when it was free; nothing when another program holds it. The lock file is made
  // private (0600) when missing; an error when it cannot be opened or locked.
  static Result<std::optional<ProductFolderLock>> try_hold(const std::filesystem::path& folder);

 private:
  explicit ProductFolderLock(FileDescriptor fd) : fd_(std::move(fd)) {}
  FileDescriptor fd_;
};

}  // namespace fellgrove
