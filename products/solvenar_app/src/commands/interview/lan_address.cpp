/*
 * Finds which local IPv4 address the system would use to reach a given address, by connecting a
 * datagram socket and reading back its own end. Each step builds on the one before it, and a
 * failure at any of them yields nothing.
 */
#include "commands/interview/lan_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>

#include "commands/interview/socket_fd.hpp"

namespace solvenar::interview {

std::optional<std::string> detect_lan_ip(std::string_view probe_address) {
  SocketFd socket_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket_fd) return std::nullopt;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket_fd.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return std::nullopt;

  sockaddr_in probe{};
  probe.sin_family = AF_INET;
  probe.sin_port = htons(80);
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string probe_text(probe_address);
  if (::inet_pton(AF_INET, probe_text.c_str(), &probe.sin_addr) != 1) return std::nullopt;
  if (::connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&probe), sizeof probe) != 0) return std::nullopt;

  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket_fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
  if ((ntohl(local.sin_addr.s_addr) >> 24) == 127) return std::nullopt;
  std::array<char, INET_ADDRSTRLEN> text{};
  if (::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size()) == nullptr) return std::nullopt;
  return std::string(text.data());
}

}  // namespace solvenar::interview
