#pragma once
// An owned socket descriptor (the engine's owned descriptor, closed when its owner ends); a TCP
// connection to a port on 127.0.0.1; and the system's text for an error number.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include <string>
#include <system_error>

#include "support/file_descriptor.hpp"

namespace solvenar::interview {

using SocketFd = fellgrove::FileDescriptor;

// Connects the IPv4 stream socket `fd` to 127.0.0.1:port, blocking; the descriptor, or an empty
// one when the connection was refused.
inline SocketFd connect_to_loopback(SocketFd fd, std::uint16_t port) {
  if (!fd) return fd;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return {};
  return fd;
}

// A blocking connection to 127.0.0.1:port, or an empty descriptor when it was refused.
inline SocketFd connect_loopback(std::uint16_t port) {
  return connect_to_loopback(SocketFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port);
}

inline std::string system_error_text(int error) { return std::system_category().message(error); }

}  // namespace solvenar::interview
