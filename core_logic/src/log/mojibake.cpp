#include "log/mojibake.hpp"

#include <array>
#include <optional>

#include "support/utf8.hpp"

namespace fellgrove {

namespace {

// The sequences that UTF-8 text shows after one wrong Windows-1252 decoding.
constexpr std::array<std::string_view, 10> kMarkers = {
    "\xC3\x83\xC6\x92",              // U+00C3 U+0192: garbled twice
    "\xC3\x83",                      // U+00C3
    "\xC3\x82",                      // U+00C2
    "\xC3\xA2\xE2\x82\xAC\xE2\x84\xA2",  // for U+2019
    "\xC3\xA2\xE2\x82\xAC\xC5\x93",  // for U+201C
    "\xC3\xA2\xE2\x82\xAC\xE2\x80\x9D",  // for U+2014
    "\xC3\xA2\xE2\x82\xAC\xE2\x80\x9C",  // for U+2013
    "\xC3\xA2\xE2\x82\xAC\xC2\xA2",  // for U+2022
    "\xC3\xA2\xE2\x80\xA0",          // for U+2180..U+21BF
    "\xC3\xAF\xC2\xBB\xC2\xBF",      // for U+FEFF
};

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(needle); pos != std::string_view::npos;
       pos = text.find(needle, pos + needle.size())) {
    ++count;
  }
  return count;
}

// The Windows-1252 byte of a character in 0x80..0x9F's table, or nothing.
std::optional<unsigned char> windows_1252_byte(char32_t cp) {
  if (cp <= 0xFF) return static_cast<unsigned char>(cp);
  switch (cp) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return std::nullopt;
  }
}

std::optional<std::string> reencode_as_windows_1252(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = windows_1252_byte(utf8::next(text, pos));
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

}  // namespace

std::size_t count_mojibake_markers(std::string_view text) {
  std::size_t count = 0;
  for (std::string_view marker : kMarkers) count += count_occurrences(text, marker);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8::next(text, pos);
    // A stray invalid byte also decodes as U+FFFD; only a real U+FFFD (three bytes) counts.
    if ((cp >= 0x80 && cp <= 0x9F) || (cp == 0xFFFD && pos - start == 3)) ++count;
  }
  return count;
}

std::string repair_mojibake(std::string_view text) {
  std::string current(text);
  for (int pass = 0; pass < 3; ++pass) {
    const std::size_t before = count_mojibake_markers(current);
    if (before == 0) break;
    auto bytes = reencode_as_windows_1252(current);
    if (!bytes || !utf8::is_valid(*bytes)) break;
    if (count_mojibake_markers(*bytes) >= before) break;
    current = std::move(*bytes);
  }
  return current;
}

}  // namespace fellgrove
