#include "log/redaction.hpp"

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

constexpr std::size_t kLongestKeptToken = 23;

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string redact_log_value(std::string_view word) {
  if (word.find('@') != std::string_view::npos && word.find('.') != std::string_view::npos) {
    return "[redacted-email]";
  }
  if (word.size() <= kLongestKeptToken) return std::string(word);
  for (char c : word) {
    if (!is_token_char(c)) return std::string(word);
  }
  return "[redacted-token]";
}

std::string redact_words_in_place(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  std::size_t word_start = 0;
  bool in_word = false;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const bool white = text::is_white_space(utf8::next(text, pos));
    if (white && in_word) {
      out += redact_log_value(text.substr(word_start, start - word_start));
      in_word = false;
    } else if (!white && !in_word) {
      word_start = start;
      in_word = true;
    }
    if (white) out.append(text.substr(start, pos - start));
  }
  if (in_word) out += redact_log_value(text.substr(word_start));
  return out;
}

std::string redact_log_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  std::size_t pos = 0;
  std::size_t word_start = 0;
  bool in_word = false;
  const auto flush = [&](std::size_t end) {
    if (!out.empty()) out.push_back(' ');
    out += redact_log_value(message.substr(word_start, end - word_start));
  };
  while (pos < message.size()) {
    const std::size_t start = pos;
    const bool white = text::is_white_space(utf8::next(message, pos));
    if (white && in_word) {
      flush(start);
      in_word = false;
    } else if (!white && !in_word) {
      word_start = start;
      in_word = true;
    }
  }
  if (in_word) flush(message.size());
  return out;
}

}  // namespace fellgrove
