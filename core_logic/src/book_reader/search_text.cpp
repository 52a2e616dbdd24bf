#include "book_reader/search_text.hpp"

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::string search_lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    bool ascii = true;
    while (end < text.size() && !is_ascii_space(static_cast<unsigned char>(text[end]))) {
      if (static_cast<unsigned char>(text[end]) >= 0x80) ascii = false;
      ++end;
    }
    if (ascii) {
      for (std::size_t i = pos; i < end; ++i) out.push_back(text::ascii_lower(text[i]));
    } else {
      out += text::unicode_lowercase(text.substr(pos, end - pos));
    }
    while (end < text.size() && is_ascii_space(static_cast<unsigned char>(text[end]))) out.push_back(text[end++]);
    pos = end;
  }
  return out;
}

std::string_view snippet_paragraph(std::string_view plain_text, std::string_view needle) {
  std::size_t start = 0;
  while (true) {
    std::size_t split = plain_text.find("\n\n", start);
    std::string_view paragraph =
        plain_text.substr(start, split == std::string_view::npos ? std::string_view::npos : split - start);
    if (search_lowercase(paragraph).find(needle) != std::string::npos) return paragraph;
    if (split == std::string_view::npos) return plain_text;
    start = split + 2;
  }
}

std::string collapse_snippet(std::string_view paragraph) {
  std::string out;
  out.reserve(std::min(paragraph.size(), kSnippetMaxChars * 4 + 3));
  std::size_t chars = 0;
  bool pending_space = false;
  std::size_t pos = 0;
  while (pos < paragraph.size()) {
    std::size_t at = pos;
    char32_t c = utf8::next(paragraph, pos);
    if (text::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      if (chars == kSnippetMaxChars) return out + "...";
      out.push_back(' ');
      ++chars;
      pending_space = false;
    }
    if (chars == kSnippetMaxChars) return out + "...";
    out.append(paragraph.substr(at, pos - at));
    ++chars;
  }
  return out;
}

}  // namespace fellgrove
