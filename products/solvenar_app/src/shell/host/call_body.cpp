#include "shell/host/call_body.hpp"

#include <cstring>
#include <string_view>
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

// A lifted text's place in the body, and the value that stands for it once read.
struct Lifted {
  std::size_t start = 0;
  std::size_t size = 0;
  std::string* value = nullptr;  // none when a later duplicate key replaced it
};

// Finds the placeholders in what the reader made of the reduced text.
void find_places(nlohmann::json& value, std::vector<Lifted>& lifted) {
  if (value.is_string()) {
    auto& text = value.get_ref<std::string&>();
    if (!text.empty() && text.front() == '\0') {
      const std::size_t index = std::stoul(text.substr(1));
      if (index < lifted.size()) lifted[index].value = &text;
    }
  } else if (value.is_structured()) {
    for (auto& item : value) find_places(item, lifted);
  }
}

// Puts each lifted text where its placeholder stands: the longest takes `text`'s buffer, cut to it
// in place, after the others were copied out of it.
void restore(std::string& text, std::vector<Lifted>& lifted) {
  Lifted* longest = nullptr;
  for (auto& l : lifted) {
    if (l.value != nullptr && (longest == nullptr || l.size > longest->size)) longest = &l;
  }
  if (longest == nullptr) return;
  for (auto& l : lifted) {
    if (l.value != nullptr && &l != longest) l.value->assign(text, l.start, l.size);
  }
  text.resize(longest->start + longest->size);
  text.erase(0, longest->start);
  *longest->value = std::move(text);
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_call_body(std::string text) {
  // The mark already in the text would be taken for a placeholder: then the reader reads it all.
  if (text.size() < kLiftedLength || text.find(kMark) != std::string::npos) return fellgrove::json::parse_json(text);

  std::string reduced;
  std::vector<Lifted> lifted;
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
    const std::string_view body = std::string_view(text).substr(start, end - start);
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
    lifted.push_back({start, body.size()});
  }
  if (lifted.empty()) return fellgrove::json::parse_json(text);
  reduced.append(text, copied);
  auto parsed = fellgrove::json::parse_json(reduced);
  if (!parsed) return fellgrove::json::parse_json(text);  // the reader's own words, about the text as sent
  find_places(*parsed, lifted);
  restore(text, lifted);
  return parsed;
}

}  // namespace solvenar
