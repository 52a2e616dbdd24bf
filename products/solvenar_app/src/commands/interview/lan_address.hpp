#pragma once
// The machine's address on the local network, as the interview room advertises it: the local
// address of a datagram socket connected to a public IPv4 address (connecting sends nothing; it
// only makes the system choose the outgoing interface). Safe from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace solvenar::interview {

// The dotted-decimal address, or nothing when the socket cannot be opened, connected or read,
// when `probe_address` is not an IPv4 address, or when the chosen address is a loopback one.
std::optional<std::string> detect_lan_ip(std::string_view probe_address);

}  // namespace solvenar::interview
