#include "support/json_append.hpp"

#include <array>
#include <charconv>
#include <string>

#include "support/utf8.hpp"

namespace fellgrove::json {

namespace {

// What the writer does at each byte: copy it, escape it, or (past ASCII) check the UTF-8 first.
enum class ByteKind : unsigned char { Copied, Escaped, PastAscii };

constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte == '"' || byte == '\\') kinds[byte] = ByteKind::Escaped;
    if (byte >= 0x80) kinds[byte] = ByteKind::PastAscii;
  }
  return kinds;
}();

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
  std::size_t run_start = 0;
  bool checked = false;  // the text is valid UTF-8
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const ByteKind kind = kByteKinds[byte];
    if (kind == ByteKind::Copied) continue;
    if (kind == ByteKind::PastAscii) {
      if (checked) continue;
      if (!utf8::is_valid(text.substr(i))) {
        out.append(text.data() + run_start, i - run_start);
        std::string repaired;
        for (std::size_t pos = i; pos < text.size();) utf8::append(repaired, utf8::next(text, pos));
        append_escaped(out, repaired);
        return;
      }
      checked = true;
      continue;
    }
    out.append(text.data() + run_start, i - run_start);
    append_escape(out, byte);
    run_start = i + 1;
  }
  out.append(text.data() + run_start, text.size() - run_start);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  append_escaped(out, text);
  out += '"';
}

void append_json_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_json_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

}  // namespace fellgrove::json
