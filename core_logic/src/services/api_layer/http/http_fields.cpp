/*
 * Checks the text of a request head by scanning it byte by byte, with no state kept between calls.
 * A token test backs header names and a control-character test backs header values; check_header
 * runs both, name first, and turns the first failure into a Validation error. check_media_type
 * moves one cursor through its input and hands quoted parameter values to is_quoted_string.
 */
#include "services/api_layer/http/http_fields.hpp"

namespace fellgrove::http {

namespace {

bool is_tchar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_tchar(c)) return false;
  }
  return true;
}

bool is_quoted_string(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // rejected as control characters; with it, UTF-8 text passes.
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      // The escaped character is skipped unexamined, but it must not be the closing quote: for the
      // three characters "\" i becomes 2, 2 + 1 >= 3 holds, and the text is rejected.
      if (++i + 1 >= text.size()) return false;
      continue;
    }
    if (c == '"' || (c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_valid_header_name(std::string_view name) { return is_token(name); }

bool is_valid_header_value(std::string_view value) {
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

Status check_header(std::string_view name, std::string_view value) {
  if (!is_valid_header_name(name)) {
    return fail(CoreError::validation("invalid HTTP header name (not a token)"));
  }
  if (!is_valid_header_value(value)) {
    // The name has passed the token test by now, so it holds no control characters that could
    // garble the message.
    return fail(CoreError::validation(fmt::format("invalid value for HTTP header '{}': control character", name)));
  }
  return {};
}

Status check_media_type(std::string_view media_type) {
  auto invalid = [](std::string_view why) {
    return fail(CoreError::validation(fmt::format("invalid media type: {}", why)));
  };
  std::size_t pos = 0;
  // Yields an empty view and leaves pos in place when no token character is there, which the
  // callers treat as a syntax error.
  auto take_token = [&] {
    std::size_t start = pos;
    while (pos < media_type.size() && is_tchar(media_type[pos])) ++pos;
    return media_type.substr(start, pos - start);
  };
  auto skip_ows = [&] {
    while (pos < media_type.size() && (media_type[pos] == ' ' || media_type[pos] == '\t')) ++pos;
  };
  skip_ows();
  if (take_token().empty() || pos >= media_type.size() || media_type[pos] != '/') {
    return invalid("expected type/subtype");
  }
  ++pos;
  if (take_token().empty()) return invalid("expected type/subtype");
  while (true) {
    skip_ows();
    if (pos == media_type.size()) return {};
    if (media_type[pos] != ';') return invalid("expected type/subtype");
    ++pos;
    skip_ows();
    // A semicolon with nothing but blanks behind it is accepted, so "text/plain; " passes.
    if (pos == media_type.size()) return {};
    // No blanks are skipped around '=', so "a/b; c =d" is malformed.
    if (take_token().empty() || pos >= media_type.size() || media_type[pos] != '=') {
      return invalid("malformed parameter");
    }
    ++pos;
    if (pos < media_type.size() && media_type[pos] == '"') {
      // start stays on the opening quote, so the slice checked below includes both quotes. An
      // escape advances pos by 2, which can carry it past the end; hence the >= test after the
      // loop.
      std::size_t start = pos++;
      while (pos < media_type.size() && media_type[pos] != '"') pos += (media_type[pos] == '\\') ? 2 : 1;
      if (pos >= media_type.size()) return invalid("unterminated quoted parameter value");
      ++pos;
      if (!is_quoted_string(media_type.substr(start, pos - start))) return invalid("malformed parameter value");
    } else if (take_token().empty()) {
      return invalid("malformed parameter value");
    }
  }
}

}  // namespace fellgrove::http
