/*
 * Converts byte offsets and line and column pairs into full marks by walking the text, and finds
 * the first character that a stream may not hold. Marks move through step, which keeps index, line
 * and column in agreement. mark_of_byte and mark_at walk from a default mark, so their cost grows
 * with the distance, while the searches for empty nodes and block headers go on from a mark they
 * are given.
 */
#include "yaml/yaml_text_marks.hpp"

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace fellgrove::yaml {

namespace {

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

bool is_printable(char32_t c) {
  if (c < 0x80) return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0x7F);
  return c == 0x85 || (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

// Moves `mark` over the character at `mark.index` (a CR LF pair is one line break).
void step(std::string_view text, YamlMark& mark) {
  // The index must be below text.size() here, which the callers' loop conditions have to ensure.
  const char c = text[mark.index];
  if (is_line_break(c)) {
    mark.index += c == '\r' && mark.index + 1 < text.size() && text[mark.index + 1] == '\n' ? 2 : 1;
    ++mark.line;
    mark.column = 1;
    return;
  }
  // Continuation bytes (10xxxxxx) go with their lead byte, so a two-byte character moves the index
  // by 2 and the column by 1.
  ++mark.index;
  while (mark.index < text.size() && (static_cast<unsigned char>(text[mark.index]) & 0xC0) == 0x80) ++mark.index;
  ++mark.column;
}

}  // namespace

// An index inside a character, or between CR and LF, gives the mark after it, since the walk moves
// in whole steps. The index may equal text.size() but not exceed it.
YamlMark mark_of_byte(std::string_view text, std::size_t index) {
  YamlMark m;
  while (m.index < index) step(text, m);
  return m;
}

YamlMark mark_at(std::string_view text, std::size_t line, std::size_t column) {
  YamlMark m;
  while (m.index < text.size() && (m.line < line || (m.line == line && m.column < column))) {
    // A column past the line's end stops at the break: in a first line "ab", column 9 gives column
    // 3.
    if (m.line == line && is_line_break(text[m.index])) break;
    step(text, m);
  }
  return m;
}

YamlMark end_mark(std::string_view text) { return mark_of_byte(text, text.size()); }

YamlMark empty_node_mark(std::string_view text, YamlMark from, char indicator) {
  YamlMark m = from;
  while (m.index < text.size()) {
    const char c = text[m.index];
    if (c == ' ' || c == '\t' || is_line_break(c)) {
      step(text, m);
    } else if (c == '#') {
      while (m.index < text.size() && !is_line_break(text[m.index])) step(text, m);
    } else {
      break;
    }
  }
  if (m.index == text.size()) {
    // The end of a text whose last line has no break counts as the start of one more line.
    if (m.column > 1) ++m.line, m.column = 1;
    return m;
  }
  // An indicator of 0 asks for no step.
  if (indicator != 0 && text[m.index] == indicator) step(text, m);
  return m;
}

YamlMark block_header_mark(std::string_view text, YamlMark from, YamlMark content) {
  YamlMark m = from;
  while (m.index < content.index) {
    const char c = text[m.index];
    if (c == '|' || c == '>') return m;
    if (c == '#') {
      while (m.index < content.index && !is_line_break(text[m.index])) step(text, m);
    } else {
      step(text, m);
    }
  }
  return content;
}

std::optional<UnreadableChar> find_unreadable_char(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const std::size_t at = pos;
    char32_t c = byte;
    if (byte < 0x80) {
      ++pos;
    } else {
      c = utf8::next(text, pos);
      // next() gives U+FFFD for a byte that starts no valid sequence, and steps over that byte only.
      if (c == 0xFFFD && pos - at == 1) {
        // A U+FFFD that is really written in the text takes three bytes, so it does not end up
        // here. The mark uses the saved start, as pos has already moved on.
        return UnreadableChar{fmt::format("invalid UTF-8 byte 0x{:02X}", byte), mark_of_byte(text, at)};
      }
    }
    if (!is_printable(c)) {
      return UnreadableChar{fmt::format("control character U+{:04X} is not allowed", static_cast<std::uint32_t>(c)),
                            mark_of_byte(text, at)};
    }
  }
  return std::nullopt;
}

}  // namespace fellgrove::yaml
