/*
 * Turns the raw characters between two single quotes into the scalar's value. Text without a line
 * break is only unescaped. Text with one is split into lines, which are trimmed where they touch a
 * break, unescaped, and joined by a space or by line feeds. Blanks at the very start and very end
 * touch no break and are kept.
 */
#include "yaml/yaml_single_quoted.hpp"

#include <vector>

#include "yaml/yaml_chars.hpp"

namespace fellgrove::yaml {

namespace {

std::string_view trim_start(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

void append_unescaped(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    // The first quote of a pair is already copied, so the second is skipped: it''s gives it's.
    if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'') ++i;
  }
}

// The lines of `s`, split at LF, CR and CR LF.
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n' && s[i] != '\r') continue;
    lines.push_back(s.substr(begin, i - begin));
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  // Pushed even when empty, so the result holds at least one line and lines[0] exists for the
  // caller.
  lines.push_back(s.substr(begin));
  return lines;
}

}  // namespace

std::string single_quoted_text(std::string_view between_quotes) {
  std::string out;
  out.reserve(between_quotes.size());
  if (between_quotes.find_first_of("\n\r") == std::string_view::npos) {
    append_unescaped(out, between_quotes);
    return out;
  }
  const std::vector<std::string_view> lines = lines_of(between_quotes);
  const std::size_t last = lines.size() - 1;
  append_unescaped(out, trim_end(lines[0]));
  for (std::size_t k = 1; k <= last; ++k) {
    // For the lines a, empty, empty, b this counts 2 and appends two line feeds before b. The last
    // line is never counted, so lines[k] stays in range.
    std::size_t empty_lines = 0;
    while (k < last && trim_start(lines[k]).empty()) ++empty_lines, ++k;
    if (empty_lines == 0) {
      out += ' ';
    } else {
      out.append(empty_lines, '\n');
    }
    const std::string_view content = trim_start(lines[k]);
    append_unescaped(out, k < last ? trim_end(content) : content);
  }
  return out;
}

}  // namespace fellgrove::yaml
