#include "config/ini_document.hpp"

#include <fmt/format.h>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Resolves backslash escapes; nothing for an unknown or unfinished escape.
std::optional<std::string> unescape(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\') {
      out.push_back(raw[i]);
      continue;
    }
    if (++i == raw.size()) return std::nullopt;
    switch (raw[i]) {
      case '\\': case '"': case '\'': case ';': case '#': case '=': case ':': out.push_back(raw[i]); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '0': out.push_back('\0'); break;
      case 'x': {
        char32_t cp = 0;
        std::size_t digits = 0;
        while (i + 1 < raw.size() && digits < 6 && hex_digit(raw[i + 1]) >= 0) {
          cp = cp * 16 + static_cast<char32_t>(hex_digit(raw[++i]));
          ++digits;
        }
        if (digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        utf8::append(out, cp);
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> read_value(std::string_view raw) {
  if (raw.size() >= 1 && (raw.front() == '"' || raw.front() == '\'')) {
    const char quote = raw.front();
    if (raw.size() < 2 || raw.back() != quote) return std::nullopt;
    const std::string_view inner = raw.substr(1, raw.size() - 2);
    // An unescaped quote inside would make the value ambiguous.
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '\\') {
        ++i;
      } else if (inner[i] == quote) {
        return std::nullopt;
      }
    }
    if (!inner.empty() && inner.back() == '\\' && (inner.size() < 2 || inner[inner.size() - 2] != '\\')) {
      return std::nullopt;
    }
    return unescape(inner);
  }
  return unescape(raw);
}

}  // namespace

std::optional<std::string_view> IniDocument::get(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  const auto k = s->second.find(key);
  if (k == s->second.end()) return std::nullopt;
  return std::string_view(k->second);
}

bool IniDocument::has_section(std::string_view section) const { return sections_.find(section) != sections_.end(); }

void IniDocument::add_section(std::string section) { sections_.try_emplace(std::move(section)); }

void IniDocument::set(std::string section, std::string key, std::string value) {
  sections_[std::move(section)][std::move(key)] = std::move(value);
}

Result<IniDocument> parse_ini(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!utf8::is_valid(text)) return fail(CoreError::validation("INI text is not valid UTF-8"));

  IniDocument doc;
  std::string section;  // keys before the first header belong to the unnamed section
  std::size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    line = text::trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    const auto syntax_error = [&](std::string_view what) {
      return fail(CoreError::validation(fmt::format("INI syntax error on line {}: {}", line_no, what)));
    };
    if (line.front() == '[') {
      if (line.back() != ']') return syntax_error("unterminated section header");
      section = std::string(text::trim(line.substr(1, line.size() - 2)));
      if (section.empty()) return syntax_error("empty section name");
      doc.add_section(section);
      continue;
    }
    const std::size_t sep = line.find_first_of("=:");
    if (sep == std::string_view::npos) return syntax_error("expected key = value");
    const std::string_view key = text::trim(line.substr(0, sep));
    if (key.empty()) return syntax_error("empty key");
    auto value = read_value(text::trim(line.substr(sep + 1)));
    if (!value) return syntax_error("malformed value");
    doc.set(section, std::string(key), std::move(*value));
  }
  return doc;
}

}  // namespace fellgrove
