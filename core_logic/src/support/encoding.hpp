#pragma once
// Base64 (RFC 4648 standard alphabet) and hexadecimal. Reading is strict: padding required,
// no white space, no characters outside the alphabet, unused bits zero.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::encoding {

std::string base64_encode(std::span<const std::uint8_t> bytes, bool padded = true);
std::string base64_encode(std::string_view bytes, bool padded = true);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

std::string hex_encode(std::span<const std::uint8_t> bytes);  // lower case
// The value of one hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);  // either case

}  // namespace fellgrove::encoding
