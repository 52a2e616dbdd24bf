/*
 * Decides which bytes a URL part must escape, and writes or reads their "%XX" form. The set-based
 * encoders put each ASCII byte to in_encode_set and hand the ones it picks to append_escaped; the
 * form serialiser shares that writer but has its own keep list. "%" joins the sets only from
 * Component on, so a smaller set leaves existing escapes alone: "%20" stays "%20" under Path but
 * becomes "%2520" under Component.
 */
#include "support/url/percent_encoding.hpp"

#include "support/encoding.hpp"
#include "support/utf8.hpp"

namespace fellgrove::url {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_escaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

// From SpecialQuery on, the sets are nested by recursion, so a character added to Query also
// reaches Path, Userinfo, Component and Unreserved. Fragment stands apart: it escapes the
// backquote but not "#".
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      return in_encode_set(c, EncodeSet::Query) || c == '\'';
    case EncodeSet::Path:
      return in_encode_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case EncodeSet::Userinfo:
      return in_encode_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
    case EncodeSet::Component:
      return in_encode_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    case EncodeSet::Unreserved:
      return in_encode_set(c, EncodeSet::Component) || c == '!' || (c >= '\'' && c <= '*');
  }
  // Reached only when `set` holds a value outside the enumerators; escaping is the fallback.
  return true;
}

void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set) {
  if (code_point < 0x80) {
    auto byte = static_cast<unsigned char>(code_point);
    if (in_encode_set(byte, set)) {
      append_escaped(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
    return;
  }
  // Every byte of a multi-byte UTF-8 sequence is 0x80 or above and so in every set, which is why
  // `set` is not consulted: U+00E9 gives "%C3%A9".
  std::string bytes;
  utf8::append(bytes, code_point);
  for (char b : bytes) append_escaped(out, static_cast<unsigned char>(b));
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (in_encode_set(byte, set)) {
      append_escaped(out, byte);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%"; a cut-off or non-hex sequence falls through and is
    // copied as it stands, so malformed input is not an error.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = encoding::hex_digit_value(text[i + 1]);
      int lo = encoding::hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void append_form_urlencoded(std::string& out, std::string_view text) {
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
                byte == '_';
    if (keep) {
      out += ch;
    } else if (byte == ' ') {
      out += '+';
    } else {
      append_escaped(out, byte);
    }
  }
}

std::string form_urlencode_pair(std::string_view name, std::string_view value) {
  std::string out;
  append_form_urlencoded(out, name);
  out += '=';
  append_form_urlencoded(out, value);
  return out;
}

}  // namespace fellgrove::url
