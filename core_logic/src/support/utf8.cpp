/*
 * Converts between UTF-8 bytes and code points, and counts and cuts UTF-8 text. The strict check
 * of a byte sequence sits in decode_one, which validation, decoding and stepping share, so they
 * agree on what is well formed. append does the reverse, and encode and lossy build their output
 * through it. length and prefix do not decode: they count the bytes that are not continuation
 * bytes, so their results hold for valid text only.
 */
#include "support/utf8.hpp"

namespace fellgrove::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence starting at `pos`; returns the number of bytes used, 0 when invalid.
std::size_t decode_one(std::string_view text, std::size_t pos, char32_t& out) {
  // Reads without a bounds check, so `pos` must be below text.size(); sequence_length and next
  // pass that requirement on to their callers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    out = lead;
    return 1;
  }
  std::size_t count = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // C0 and C1 are excluded because they could only lead values below 0x80, and F5 upwards because
  // they would exceed 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (pos + count > text.size()) return 0;
  for (std::size_t i = 1; i < count; ++i) {
    const unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  // The lead byte alone cannot rule these out: E0 80 AF yields 0x2F, below the three-byte minimum,
  // and F4 90 80 80 yields 0x110000.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return count;
}

}  // namespace

std::size_t sequence_length(std::string_view text, std::size_t pos) {
  char32_t cp = 0;
  return decode_one(text, pos, cp);
}

bool is_valid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII runs are the common case; skip them without decoding.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t cp = 0;
    const std::size_t used = decode_one(text, pos, cp);
    if (used == 0) return false;
    pos += used;
  }
  return true;
}

std::optional<std::u32string> decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    const std::size_t used = decode_one(text, pos, cp);
    if (used == 0) return std::nullopt;
    out.push_back(cp);
    pos += used;
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string lossy(std::string_view bytes) {
  if (is_valid(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  // A sequence cut off by the end gives one replacement per byte: a final E2 82 becomes two
  // U+FFFD.
  std::size_t pos = 0;
  while (pos < bytes.size()) append(out, next(bytes, pos));
  return out;
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append(out, cp);
  return out;
}

char32_t next(std::string_view text, std::size_t& pos) {
  char32_t cp = 0;
  const std::size_t used = decode_one(text, pos, cp);
  if (used == 0) {
    // Moving on after a failure is what lets the loop in lossy finish.
    ++pos;
    return kReplacement;
  }
  pos += used;
  return cp;
}

std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string_view prefix(std::string_view text, std::size_t max_chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Cutting where the next character begins keeps the last one whole: for C3 A9 61 and a limit
      // of 1, the cut falls at index 2.
      if (count == max_chars) return text.substr(0, i);
      ++count;
    }
  }
  return text;
}

}  // namespace fellgrove::utf8
