/*
 * Builds the text forms of names and statements, each in one pass over the input. Quoting keeps a
 * name as it is and only escapes it; sanitizing changes it, so different inputs can give the same
 * result; the log label is for reading, not for running.
 */
#include "storage/sql_identifiers.hpp"

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

std::string quote_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace {
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string sanitize_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 4);
  char previous = '\0';  // the previous character of the input when it was an ASCII letter or digit
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (is_ascii_lower(c) || is_ascii_digit(c) || is_ascii_upper(c)) {
      // Only a step from lower to upper case starts a new word: "userID" gives "user_id", but
      // "HTTPServer" gives "httpserver".
      if (is_ascii_upper(c) && is_ascii_lower(previous) && !out.empty() && out.back() != '_') out.push_back('_');
      out.push_back(text::ascii_lower(c));
      previous = c;
      continue;
    }
    // A non-ASCII character is one word break however many bytes it has; skip its other bytes.
    if (static_cast<unsigned char>(c) >= 0x80) {
      while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) ++i;
    }
    // Clearing previous makes a run of separators add a single underscore, and stops a capital
    // after it from adding another: "a--B" gives "a_b".
    if (previous != '\0' && !out.empty() && out.back() != '_') out.push_back('_');
    previous = '\0';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && out[lead] == '_') ++lead;
  out.erase(0, lead);
  if (out.empty()) return "x";
  if (is_ascii_digit(out.front())) out.insert(0, "x_");
  return out;
}

std::string sql_log_label(std::string_view sql) {
  constexpr std::size_t kMax = 96;
  std::string joined;
  joined.reserve(sql.size());
  std::size_t pos = 0;
  bool pending_space = false;
  while (pos < sql.size()) {
    const std::size_t start = pos;
    const char32_t cp = utf8::next(sql, pos);
    if (text::is_white_space(cp)) {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.append(sql.substr(start, pos - start));
  }
  if (joined.size() <= kMax) return joined;
  // joined[cut] is the first byte dropped. While it is a continuation byte the cut would split a
  // character, so it moves back: a three-byte character at offsets 95 to 97 puts the cut at 95,
  // and the label has 98 bytes with the dots.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(joined[cut]) & 0xC0) == 0x80) --cut;
  joined.resize(cut);
  joined += "...";
  return joined;
}

}  // namespace fellgrove
