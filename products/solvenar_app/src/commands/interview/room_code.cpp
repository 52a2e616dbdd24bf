/*
 * Draws room codes, compares typed ones and reduces typed ones to a key. The comparison and the
 * key trim and lower-case in the same way, so a change to one needs the same change in the other.
 */
#include "commands/interview/room_code.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "support/random.hpp"
#include "support/text.hpp"

namespace solvenar::interview {

fellgrove::Result<std::string> new_room_code() {
  // Values at or above the largest multiple of 1,000,000 are drawn again, so every code is
  // equally likely.
  constexpr std::uint32_t kCodes = 1'000'000;
  // UINT32_MAX is 4,294,967,295, so the limit is 4,294,000,000 and each code has exactly 4,294
  // values behind it.
  constexpr std::uint32_t kUnbiased = UINT32_MAX - UINT32_MAX % kCodes;
  for (;;) {
    std::array<std::uint8_t, 4> bytes{};
    if (auto filled = fellgrove::random::fill(bytes); !filled) return fellgrove::fail(filled.error());
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    if (value < kUnbiased) return fmt::format("{:06}", value % kCodes);
  }
}

bool room_code_equals(std::string_view given, std::string_view code) {
  const std::string_view trimmed = fellgrove::text::trim(given);
  // Equal lengths also keep the index into trimmed within range below.
  if (trimmed.size() != code.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    // Differing bits pile up without an early exit; '3' against '2' leaves 1, which no later match
    // can clear.
    difference |= static_cast<unsigned char>(fellgrove::text::ascii_lower(trimmed[i]) ^
                                             fellgrove::text::ascii_lower(code[i]));
  }
  return difference == 0;
}

std::string typed_code_key(std::string_view given) {
  constexpr std::size_t kKeptBytes = 64;
  // Trimmed before it is cut, so leading white space does not use up the kept bytes.
  std::string key(fellgrove::text::trim(given).substr(0, kKeptBytes));
  for (char& c : key) c = fellgrove::text::ascii_lower(c);
  return key;
}

}  // namespace solvenar::interview
