/*
 * Appends JSON strings and integers to the end of a caller's text. Strings are copied in runs that
 * need no change, with escapes written between them. Invalid UTF-8 sends the rest of the text
 * through a repaired copy, which is then escaped in the same way.
 */
#include "support/json_append.hpp"

#include <charconv>
#include <string>

#include "support/json_string_runs.hpp"
#include "support/utf8.hpp"

namespace fellgrove::json {

namespace {

void append_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  const char unicode[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xf]};
  out.append(unicode, sizeof unicode);
}

// Writes `text` escaped, invalid UTF-8 repaired. The UTF-8 check starts at the first byte past
// ASCII (what comes before it is valid whatever it is), so a plain ASCII text is read once.
void append_escaped(std::string& out, std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  // Start of the text not yet copied; what lies between run and at can go out unchanged.
  const char* run = begin;
  bool checked = false;  // the text is valid UTF-8
  for (const char* at = plain_run_end(begin, end); at != end; at = plain_run_end(at, end)) {
    const auto byte = static_cast<unsigned char>(*at);
    if (byte >= 0x80) {
      if (!checked) {
        const std::size_t i = static_cast<std::size_t>(at - begin);
        // The bytes before i are ASCII, so i is the start of a character and the check cannot
        // begin in the middle of one.
        if (!utf8::is_valid(text.substr(i))) {
          out.append(run, at);
          std::string repaired;
          for (std::size_t pos = i; pos < text.size();) utf8::append(repaired, utf8::next(text, pos));
          // The repaired text is valid, so this call passes the check and nests no further.
          append_escaped(out, repaired);
          return;
        }
        checked = true;
      }
      // run stays where it is, so this byte is copied later together with its neighbours.
      ++at;
      continue;
    }
    out.append(run, at);
    append_escape(out, byte);
    run = ++at;
  }
  out.append(run, end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text);
  out += '"';
}

void append_json_integer(std::string& out, std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room. It writes no terminating NUL, which is why the end comes from result.ptr.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_json_unsigned(std::string& out, std::uint64_t value) {
  // The largest value, 18446744073709551615, also has 20 digits.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace fellgrove::json
