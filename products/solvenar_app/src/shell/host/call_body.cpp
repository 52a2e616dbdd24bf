#include "shell/host/call_body.hpp"

#include <cstring>
#include <vector>

#include "support/json_text.hpp"

namespace solvenar {
namespace {

// Strings shorter than this go through the reader as they are.
constexpr std::size_t kLiftedLength = 512;

// A placeholder's text: an escaped NUL, which no lifted text can hold, then the index.
constexpr std::string_view kMark = "\\u0000";

// True when `s` holds only printable ASCII other than the backslash: its JSON text is its value.
bool plain(std::string_view s) {
  unsigned bad = 0;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    bad |= static_cast<unsigned>(u < 0x20) | static_cast<unsigned>(u >= 0x7F) | static_cast<unsigned>(u == '\\');
  }
  return bad == 0;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Puts each lifted text back where its placeholder stands.
void restore(nlohmann::json& value, std::vector<std::string>& lifted) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (!text.empty() && text.front() == '\0') {
      const std::size_t index = std::stoul(text.substr(1));
      if (index < lifted.size()) text = std::move(lifted[index]);
    }
  } else if (value.is_structured()) {
    for (auto& item : value) restore(item, lifted);
  }
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_call_body(std::string_view text) {
  // The mark already in the text would be taken for a placeholder: then the reader reads it all.
  if (text.size() < kLiftedLength || text.find(kMark) != std::string_view::npos) return fellgrove::json::parse_json(text);

  std::string reduced;
  std::vector<std::string> lifted;
  std::size_t copied = 0;  // text before this is in `reduced`
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '"') {
      ++at;
      continue;
    }
    const std::size_t start = at + 1;
    const void* quote = std::memchr(text.data() + start, '"', text.size() - start);
    if (quote == nullptr) break;  // unterminated: the reader says so
    const std::size_t end = static_cast<const char*>(quote) - text.data();
    const std::string_view body = text.substr(start, end - start);
    if (!plain(body)) {
      // An escape (perhaps of a quote) or other bytes: step over the string a character at a time.
      std::size_t i = start;
      while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
      at = i + 1;
      continue;
    }
    at = end + 1;
    std::size_t next = at;
    while (next < text.size() && is_blank(text[next])) ++next;
    const bool key = next < text.size() && text[next] == ':';
    if (key || body.size() < kLiftedLength) continue;
    reduced.append(text, copied, start - copied).append(kMark).append(std::to_string(lifted.size())).push_back('"');
    copied = at;
    lifted.emplace_back(body);
  }
  if (lifted.empty()) return fellgrove::json::parse_json(text);
  reduced.append(text, copied);
  auto parsed = fellgrove::json::parse_json(reduced);
  if (!parsed) return fellgrove::json::parse_json(text);  // the reader's own words, about the text as sent
  restore(*parsed, lifted);
  return parsed;
}

}  // namespace solvenar
