/*
 * Turns HTML into plain text by searching strings, without building a document tree.
 * html_to_plain_text runs the steps in a fixed order: script and style blocks go first, then the
 * tags, then the character references are decoded, and only then are the lines tidied. Decoding
 * after the tags are gone is what keeps "&lt;b&gt;" as the visible text "<b>" instead of dropping
 * it as a tag. The functions share no state, and the words that words_of returns are views into
 * the caller's text, which must outlive them.
 */
#include "services/orlendel_journal_service/html_text.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove::journal {
namespace {

// Limits how far behind an "&" its semicolon may lie, so that an ordinary "&" in a sentence does
// not pair up with a distant semicolon.
constexpr std::size_t kMaxReferenceNameBytes = 12;

// Expects the lower-case name that tag_name_of gives. Opening and closing tags are not told apart,
// so "<p>" and "</p>" each break the line.
bool is_block_tag(std::string_view name) {
  for (std::string_view block : {"p", "br", "li", "h1", "h2", "h3", "h4", "h5", "h6", "div", "section", "article",
                                 "blockquote"}) {
    if (name == block) return true;
  }
  return false;
}

// The name of a tag's inner text: trimmed, leading "/" dropped, the first word, trailing "/"
// dropped, ASCII lower case.
std::string tag_name_of(std::string_view inner) {
  std::string_view rest = text::trim(inner);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  auto words = words_of(rest);
  // Nothing but white space and slashes between the angle brackets gives an empty name, which is
  // no block tag.
  if (words.empty()) return {};
  std::string_view name = words.front();
  while (name.ends_with('/')) name.remove_suffix(1);
  return text::ascii_lowercase(name);
}

std::optional<char32_t> numeric_reference(std::string_view name) {
  // name starts with "#".
  std::string_view digits = name.substr(1);
  int base = 10;
  if (digits.starts_with('x') || digits.starts_with('X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  // from_chars accepts no plus sign, so it is removed here to let "#+65" give "A". A minus sign
  // stays and makes the conversion fail.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Refuses a number too large for 32 bits, such as 99999999999, and also digits followed by
  // anything else.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  // Surrogates and values above U+10FFFF are not characters and cannot be written as UTF-8.
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

// Names are compared with their letter case, so "AMP" is not found and the reference stays as
// written.
std::optional<std::string_view> named_reference(std::string_view name) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"amp", "&"},       {"lt", "<"},        {"gt", ">"},        {"quot", "\""},     {"apos", "'"},
      {"#39", "'"},       {"nbsp", " "},      {"ndash", "\u2013"}, {"mdash", "\u2014"}, {"lsquo", "\u2019"},
      {"rsquo", "\u2019"}, {"ldquo", "\u201C"}, {"rdquo", "\u201C"}, {"hellip", "\u2026"},
  };
  for (auto [key, replacement] : kNames) {
    if (key == name) return replacement;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::optional<std::size_t> word_start;
  while (pos < line.size()) {
    // utf8::next moves `pos` behind the character, so its start is kept for cutting the word off
    // before the white space.
    const std::size_t at = pos;
    const char32_t c = utf8::next(line, pos);
    if (text::is_white_space(c)) {
      if (word_start) words.push_back(line.substr(*word_start, at - *word_start));
      word_start.reset();
    } else if (!word_start) {
      word_start = at;
    }
  }
  // A word that reaches the end of the line has no white space after it to close it.
  if (word_start) words.push_back(line.substr(*word_start));
  return words;
}

std::string join_words(std::string_view text) {
  std::string joined;
  for (auto word : words_of(text)) {
    if (!joined.empty()) joined.push_back(' ');
    joined.append(word);
  }
  return joined;
}

std::string remove_tag_blocks(std::string_view input, std::string_view tag_name) {
  std::string text(input);
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  const std::string opening = "<" + std::string(tag_name);
#pragma GCC diagnostic pop
  const std::string closing = "</" + std::string(tag_name) + ">";
  while (true) {
    // Lower-casing changes only ASCII letters and no lengths, so positions found in the copy also
    // hold in `text`. The copy is made anew in each round because the erasing shifts what follows.
    const std::string lowered = text::ascii_lowercase(text);
    const std::size_t start = lowered.find(opening);
    if (start == std::string::npos) return text;
    const std::size_t close = lowered.find(closing, start);
    if (close == std::string::npos) {
      text.erase(start);
      return text;
    }
    text.erase(start, close + closing.size() - start);
  }
}

std::string decode_html_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, amp - pos));
    const std::size_t semicolon = text.find(';', amp + 1);
    // In "R&D department report; &amp;" the semicolon is 19 bytes away, so this "&" is copied
    // alone and the search goes on right behind it, where "&amp;" is still decoded.
    if (semicolon == std::string_view::npos || semicolon - amp - 1 > kMaxReferenceNameBytes) {
      out.push_back('&');
      pos = amp + 1;
      continue;
    }
    const std::string_view name = text.substr(amp + 1, semicolon - amp - 1);
    if (auto named = named_reference(name)) {
      out.append(*named);
    } else if (name.starts_with('#')) {
      if (auto code = numeric_reference(name)) {
        utf8::append(out, *code);
      } else {
        out.append(text.substr(amp, semicolon - amp + 1));
      }
    } else {
      // An unknown name is copied up to its semicolon, with everything in between. In "AT&T &amp;
      // co" the name is "T &amp", so the inner reference stays undecoded.
      out.append(text.substr(amp, semicolon - amp + 1));
    }
    pos = semicolon + 1;
  }
  return out;
}

std::string html_to_plain_text(std::string_view html) {
  const std::string cleaned = remove_tag_blocks(remove_tag_blocks(html, "script"), "style");
  const std::string_view source = cleaned;
  std::string flat;
  flat.reserve(source.size());
  std::size_t pos = 0;
  while (pos < source.size()) {
    const std::size_t open = source.find('<', pos);
    if (open == std::string_view::npos) {
      flat.append(source.substr(pos));
      break;
    }
    flat.append(source.substr(pos, open - pos));
    const std::size_t close = source.find('>', open + 1);
    if (close == std::string_view::npos) {
      // A "<" without a later ">" is text, so "a < b" keeps its end. With a later ">" everything
      // between the two goes: "1 < 2 and 3 > 2" becomes "1 2".
      flat.append(source.substr(open));
      break;
    }
    if (is_block_tag(tag_name_of(source.substr(open + 1, close - open - 1)))) flat.push_back('\n');
    pos = close + 1;
  }

  // A decoded line feed counts as a line break, because the text is split into lines only after
  // this.
  const std::string decoded = decode_html_entities(flat);
  std::vector<std::string> lines;
  std::size_t line_start = 0;
  while (true) {
    const std::size_t newline = decoded.find('\n', line_start);
    const std::string_view line = std::string_view(decoded).substr(
        line_start, newline == std::string::npos ? std::string::npos : newline - line_start);
    lines.push_back(join_words(line));
    if (newline == std::string::npos) break;
    line_start = newline + 1;
  }

  std::string out;
  // Set by blank lines and used up by the next line with text. "<p>One</p><p>Two</p>" gives the
  // lines "", "One", "", "Two", "" and so "One", one blank line, "Two". Leading blank lines leave
  // it unset because nothing is written yet, and trailing ones find no line to use it.
  bool pending_gap = false;
  for (const auto& line : lines) {
    if (line.empty()) {
      pending_gap = !out.empty();
      continue;
    }
    if (!out.empty()) out.append(pending_gap ? "\n\n" : "\n");
    out.append(line);
    pending_gap = false;
  }
  return out;
}

}  // namespace fellgrove::journal
