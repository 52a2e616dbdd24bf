/*
 * Loops over getrandom until a buffer is full, and builds UUID text from 16 such bytes, passing
 * any failure on.
 */
#include "support/random.hpp"

#include <array>
#include <cerrno>
#include <cstring>

#include <sys/random.h>

#include <fmt/format.h>

namespace fellgrove::random {

Status fill(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      // A signal interrupted the call before any bytes arrived; asking again loses nothing.
      if (errno == EINTR) continue;
      return fail(core_error_internal(fmt::format("Failed to read random bytes: {}", std::strerror(errno))));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

Result<std::string> new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = fill(bytes); !filled) return fail(filled.error());
  // Sets the version and variant bits and keeps the rest random: 0xAB becomes 0x4B here, and 0xFF
  // becomes 0xBF in byte 8.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace fellgrove::random
