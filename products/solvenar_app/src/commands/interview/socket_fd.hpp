#pragma once
// An owned POSIX socket descriptor, closed when its owner ends; and the system's text for an
// error number. Move-only; one thread uses a descriptor at a time.

#include <unistd.h>

#include <string>
#include <system_error>
#include <utility>

namespace solvenar::interview {

class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SocketFd& operator=(SocketFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

inline std::string system_error_text(int error) { return std::system_category().message(error); }

}  // namespace solvenar::interview
