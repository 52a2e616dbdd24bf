/*
 * Wraps the system calls so that one interrupted by a signal is repeated and other failures come
 * back as an error code; an empty code means success.
 */
#include "support/file_writes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_descriptor.hpp"

namespace fellgrove {
namespace {

// Must run straight after the failed call, before another call can change errno.
std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno and would make this loop spin, so it is reported as an
    // I/O error.
    if (n <= 0) return n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::error_code sync_file_data(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINVAL) return {};  // a pipe or another special file: nothing waits to reach a disk
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::error_code sync_folder(const std::filesystem::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return last_error();
  while (::fsync(fd.get()) != 0) {
    // The code is built before the destructor of fd calls close, which could change errno.
    if (errno != EINTR) return last_error();
  }
  return {};
}

}  // namespace fellgrove
