/*
 * Text helpers for UTF-8 input that may be malformed: trimming, case changes, comparison and
 * escaping for display. Trimming and escaping decode one code point at a time and keep bytes that
 * do not decode. Unicode lower-casing falls back to the ASCII version whenever ICU cannot do the
 * work.
 */
#include "support/text.hpp"

#include <memory>

#include <fmt/format.h>
#include <unicode/ucasemap.h>

#include "support/utf8.hpp"

namespace fellgrove::text {

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      // The run of typographic spaces ends at U+200A, so the zero-width space U+200B is not
      // trimmed.
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim(std::string_view text) {
  // Only the two ends are decoded, so trimming a long text costs nothing for its middle.
  // Invalid bytes decode as U+FFFD, which is not white space, so they are never cut.
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t pos = start;
    if (!is_white_space(utf8::next(text, pos))) break;
    start = pos;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Steps back over continuation bytes to a possible lead byte, at most four bytes in all. For
    // 61 C2 A0 it goes from A0 to C2, decodes U+00A0 and cuts both bytes.
    std::size_t first = end - 1;
    while (first > start && end - first < 4 && (static_cast<unsigned char>(text[first]) & 0xC0) == 0x80) --first;
    std::size_t pos = first;
    const char32_t cp = utf8::next(text, pos);
    // The decoded character must end exactly at the end. In "x", space, 80 the step back lands on
    // the space, which decodes to one byte, so the stray 80 stays and trimming stops.
    if (pos != end || !is_white_space(cp)) break;
    end = first;
  }
  return text.substr(start, end - start);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

// Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences survive.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

std::string unicode_lowercase(std::string_view text) {
  if (!utf8::is_valid(text)) return ascii_lowercase(text);
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return ascii_lowercase(text);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map(ucasemap_open("", 0, &status), &ucasemap_close);
  if (U_FAILURE(status)) return ascii_lowercase(text);
  // Lower-casing can lengthen text: U+023A takes two bytes and its lower case U+2C65 three.
  // Seventeen of them need 51 bytes where 34 + 16 gives 50, so the second attempt runs with the
  // size ICU reported.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt, because ICU functions do nothing when handed a failed status.
    status = U_ZERO_ERROR;
    const int32_t needed = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(needed), '\0');
      continue;
    }
    if (U_FAILURE(status)) return ascii_lowercase(text);
    out.resize(static_cast<std::size_t>(needed));
    return out;
  }
  return ascii_lowercase(text);
}

namespace {

// The marks that reorder how a line is shown: a name ending in U+202E turns the rest of the line around.
bool is_bidirectional_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string escape_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8::next(text, pos);
    if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || is_bidirectional_control(cp)) {
      out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
    } else {
      // Copies the source bytes, not the decoded value, so malformed bytes come out as they were.
      // A backslash is not escaped either, so the result cannot be reliably turned back.
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace fellgrove::text
