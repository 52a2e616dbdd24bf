#include "log/redaction.hpp"

#include <algorithm>

#include "support/encoding.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

constexpr std::size_t kLongestKeptToken = 23;

bool is_token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_token68_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
         c == '/';
}

// Base64 of "login:password", with or without its padding.
bool is_basic_credential(std::string_view run) {
  std::string padded(run);
  while (padded.size() % 4 != 0) padded.push_back('=');
  auto decoded = encoding::base64_decode(padded);
  secure_wipe(padded.data(), padded.size());
  if (!decoded) return false;
  const bool has_colon = std::find(decoded->begin(), decoded->end(), ':') != decoded->end();
  secure_wipe(decoded->data(), decoded->size());
  return has_colon;
}

bool is_bearer_credential(std::string_view run) {
  return run.size() >= 8 && !std::all_of(run.begin(), run.end(), is_ascii_letter);
}

// The length of the scheme name ("basic" or "bearer") that starts at `at` as a whole word, or 0.
std::size_t scheme_at(std::string_view text, std::size_t at) {
  if (at > 0 && (is_ascii_letter(text[at - 1]) || (text[at - 1] >= '0' && text[at - 1] <= '9'))) return 0;
  for (std::string_view scheme : {std::string_view("basic"), std::string_view("bearer")}) {
    if (text.size() - at < scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i) same = ascii_lower(text[at + i]) == scheme[i];
    if (same) return scheme.size();
  }
  return 0;
}

}  // namespace

std::string redact_authorization_credentials(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t name = scheme_at(text, at);
    if (name == 0) continue;
    std::size_t start = at + name;
    if (start >= text.size() || (text[start] != ' ' && text[start] != '\t')) continue;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    std::size_t end = start;
    while (end < text.size() && is_token68_char(text[end])) ++end;
    while (end < text.size() && text[end] == '=') ++end;
    const std::string_view run = text.substr(start, end - start);
    const bool basic = name == 5;
    if (run.empty() || !(basic ? is_basic_credential(run) : is_bearer_credential(run))) continue;
    out.append(text.substr(copied, start - copied));
    out += kRedactedCredential;
    copied = end;
    at = end - 1;
  }
  out.append(text.substr(copied));
  return out;
}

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
