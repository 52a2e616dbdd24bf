#pragma once
// File modes in tests: the process's umask set for a scope (what a member's shell may have set),
// and the permission bits of a path itself (a link's own, not its target's).

#include <sys/stat.h>

#include <filesystem>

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

}  // namespace fellgrove::testing
