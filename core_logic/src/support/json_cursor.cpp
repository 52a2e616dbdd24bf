/*
 * Reads JSON from front to back at a single position, either building a value with value() or
 * checking and passing over it with skip_value(). Both leave scalars to scalar() and keys to
 * member_key(), and look ahead with peek(), which first skips white space. string() and number()
 * instead expect the position to be on their first character. Failures come back as a CursorError
 * with line and column; the position stays where reading stopped and is not wound back.
 */
#include "support/json_cursor.hpp"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "support/json_text.hpp"
#include "support/reading_errors.hpp"
#include "support/encoding.hpp"
#include "support/utf8.hpp"

namespace fellgrove::json {

namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string CursorError::text() const { return fmt::format("{} at line {} column {}", problem, line, column); }

void JsonCursor::skip_white_space() {
  while (pos_ < text_.size() && is_white_space(text_[pos_])) take_char();
}

// The position moves forward only through here, which keeps line_ and line_start_ in step with
// pos_. The caller must have checked that a character is left.
char JsonCursor::take_char() {
  const char c = text_[pos_++];
  if (c == '\n') {
    ++line_;
    line_start_ = pos_;
  }
  return c;
}

// Moves the position past white space, even if the caller then takes nothing. Nothing is returned
// at the end of the text.
std::optional<char> JsonCursor::peek() {
  skip_white_space();
  if (pos_ == text_.size()) return std::nullopt;
  return text_[pos_];
}

void JsonCursor::advance() { take_char(); }

bool JsonCursor::take(char c) {
  // At the end of the text peek() is empty and compares unequal to any character, so this also
  // covers running out of input.
  if (peek() != c) return false;
  take_char();
  return true;
}

// The column counts the bytes already taken on this line, so it names the last one taken, counting
// from 1. Right after a line break it is 0.
CursorError JsonCursor::error(std::string problem) const { return {std::move(problem), line_, pos_ - line_start_}; }

// Points at the character about to be read instead. In "[1 2]" three bytes are taken when the 2
// turns up, so the error names column 4. At the end of the text or before a line break there is no
// such character on the line, and the column stays as it is.
CursorError JsonCursor::error_at_next(std::string problem) {
  CursorError e = error(std::move(problem));
  if (pos_ < text_.size() && text_[pos_] != '\n') ++e.column;
  return e;
}

CursorResult<char32_t> JsonCursor::hex_escape() {
  char32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == text_.size()) return std::unexpected(error("EOF while parsing a string"));
    const int digit = encoding::hex_digit_value(text_[pos_]);
    if (digit < 0) return std::unexpected(error_at_next("invalid escape"));
    take_char();
    code = code * 16 + static_cast<char32_t>(digit);
  }
  return code;
}

CursorResult<std::string> JsonCursor::string() {
  take_char();  // the opening quote
  std::string out;
  // Start of the raw text not yet copied to out. It must be set again after an escape, or the
  // escape's own characters would be copied too.
  std::size_t run = pos_;
  for (;;) {
    if (pos_ == text_.size()) return std::unexpected(error("EOF while parsing a string"));
    const char c = text_[pos_];
    if (c == '"') {
      out.append(text_.substr(run, pos_ - run));
      take_char();
      break;
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      return std::unexpected(error_at_next("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      take_char();
      continue;
    }
    out.append(text_.substr(run, pos_ - run));
    take_char();
    if (pos_ == text_.size()) return std::unexpected(error("EOF while parsing a string"));
    const char escape = take_char();
    if (const auto simple = simple_escape_char(escape)) {
      out += *simple;
      run = pos_;
      continue;
    }
    if (escape != 'u') return std::unexpected(error("invalid escape"));
    auto code = hex_escape();
    if (!code) return std::unexpected(std::move(code.error()));
    // The second half of a surrogate pair cannot stand first.
    if (*code >= 0xDC00 && *code <= 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
    if (*code >= 0xD800 && *code <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") return std::unexpected(error("unexpected end of hex escape"));
      take_char();
      take_char();
      auto low = hex_escape();
      if (!low) return std::unexpected(std::move(low.error()));
      if (*low < 0xDC00 || *low > 0xDFFF) return std::unexpected(error("lone leading surrogate in hex escape"));
      *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
    }
    utf8::append(out, *code);
    run = pos_;
  }
  // Raw bytes were copied unchecked, so one check over the finished string covers them; the error
  // is therefore placed at the closing quote and not at the bad byte.
  if (!utf8::is_valid(out)) return std::unexpected(error("invalid unicode code point"));
  return out;
}

// Expects a minus sign or a digit at the position. The JSON grammar is checked by hand first,
// because from_chars would accept forms that JSON forbids, such as leading zeros; the conversion
// then works on the whole matched text.
CursorResult<nlohmann::json> JsonCursor::number() {
  const std::size_t start = pos_;
  const bool negative = text_[pos_] == '-';
  if (negative) take_char();
  const auto digits = [&] {
    std::size_t n = 0;
    while (pos_ < text_.size() && is_digit(text_[pos_])) {
      take_char();
      ++n;
    }
    return n;
  };
  if (pos_ == text_.size() || !is_digit(text_[pos_])) return std::unexpected(error_at_next("invalid number"));
  if (text_[pos_] == '0') {
    take_char();
    // A leading zero must be the whole integer part: 0.5 passes and 05 does not.
    if (pos_ < text_.size() && is_digit(text_[pos_])) return std::unexpected(error_at_next("invalid number"));
  } else {
    digits();
  }
  bool integral = true;
  bool negative_exponent = false;
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    take_char();
    if (digits() == 0) return std::unexpected(error_at_next("invalid number"));
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    take_char();
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative_exponent = take_char() == '-';
    if (digits() == 0) return std::unexpected(error_at_next("invalid number"));
  }
  const std::string_view lexeme = text_.substr(start, pos_ - start);
  const char* first = lexeme.data();
  const char* last = lexeme.data() + lexeme.size();
  // Non-negative integers are stored as unsigned and negative ones as signed. One that does not
  // fit falls through to double, so 18446744073709551616 is read as a floating-point value and not
  // refused.
  if (integral && !negative) {
    std::uint64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return nlohmann::json(value);
  } else if (integral) {
    std::int64_t value = 0;
    if (std::from_chars(first, last, value).ec == std::errc()) return nlohmann::json(value);
  }
  double value = 0;
  const auto parsed = std::from_chars(first, last, value);
  // from_chars gives the same code for too large and too small and leaves value unchanged. With
  // the exponent's sign noted above, 1e-400 becomes 0.0 and 1e400 is an error.
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too small to tell from zero reads as zero; too large is refused.
    if (!negative_exponent) return std::unexpected(error("number out of range"));
    value = negative ? -0.0 : 0.0;
  }
  return nlohmann::json(value);
}

// Does not look past the word: for "truex" this succeeds, and the x is left for whatever reads
// next to refuse.
CursorStatus JsonCursor::literal(std::string_view word) {
  for (const char expected : word) {
    if (pos_ == text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (text_[pos_] != expected) return std::unexpected(error_at_next("expected ident"));
    take_char();
  }
  return {};
}

// Picks the reader by the first character. Brackets and braces end in "expected value", so callers
// that accept collections must catch them before calling.
CursorResult<nlohmann::json> JsonCursor::scalar() {
  const auto next = peek();
  if (!next) return std::unexpected(error("EOF while parsing a value"));
  switch (*next) {
    case '"': {
      auto text = string();
      if (!text) return std::unexpected(std::move(text.error()));
      return nlohmann::json(std::move(*text));
    }
    case 't':
      if (auto ok = literal("true"); !ok) return std::unexpected(std::move(ok.error()));
      return nlohmann::json(true);
    case 'f':
      if (auto ok = literal("false"); !ok) return std::unexpected(std::move(ok.error()));
      return nlohmann::json(false);
    case 'n':
      if (auto ok = literal("null"); !ok) return std::unexpected(std::move(ok.error()));
      return nlohmann::json(nullptr);
    default:
      if (*next == '-' || is_digit(*next)) return number();
      return std::unexpected(error_at_next("expected value"));
  }
}

// Takes the key and its colon, leaving the position in front of the member's value.
CursorResult<std::string> JsonCursor::member_key() {
  const auto next = peek();
  if (!next) return std::unexpected(error("EOF while parsing an object"));
  if (*next != '"') return std::unexpected(error_at_next("key must be a string"));
  auto key = string();
  if (!key) return key;
  if (take(':')) return key;
  return std::unexpected(peek() ? error_at_next("expected `:`") : error("EOF while parsing an object"));
}

// depth_left is how many collections may still be opened, this one included: with 1, [1] is read
// and [[1]] is refused. The limit bounds the recursion and with it the stack; scalars do not
// count.
CursorResult<nlohmann::json> JsonCursor::value(std::size_t depth_left) {
  const auto next = peek();
  // An empty next also goes to scalar(), which reports the end of the text.
  if (next != '[' && next != '{') return scalar();
  if (depth_left == 0) return std::unexpected(error_at_next("recursion limit exceeded"));
  advance();
  if (*next == '[') {
    nlohmann::json array = nlohmann::json::array();
    // The empty array is settled before the loop, so that a closing bracket after a comma can be
    // refused inside it.
    if (take(']')) return array;
    for (;;) {
      auto element = value(depth_left - 1);
      if (!element) return element;
      array.push_back(std::move(*element));
      if (take(']')) return array;
      if (!peek()) return std::unexpected(error("EOF while parsing a list"));
      if (!take(',')) return std::unexpected(error_at_next("expected `,` or `]`"));
      if (peek() == ']') return std::unexpected(error_at_next("trailing comma"));
    }
  }
  nlohmann::json object = nlohmann::json::object();
  if (take('}')) return object;
  for (;;) {
    auto key = member_key();
    if (!key) return std::unexpected(std::move(key.error()));
    auto member = value(depth_left - 1);
    if (!member) return member;
    // With a duplicate key, the later value replaces the earlier one.
    object[std::move(*key)] = std::move(*member);
    if (take('}')) return object;
    if (!peek()) return std::unexpected(error("EOF while parsing an object"));
    if (!take(',')) return std::unexpected(error_at_next("expected `,` or `}`"));
    if (peek() == '}') return std::unexpected(error_at_next("trailing comma"));
  }
}

// Applies the same grammar as value() but keeps no result and sets no depth limit. For [1,{"a":2}]
// the stack goes from [ to [{ and back to [ before it is empty. Keys are read as soon as an object
// opens or a comma follows a member, so the outer loop always starts in front of a value.
CursorStatus JsonCursor::skip_value() {
  // The open collections, innermost last: no recursion, so any depth is safe.
  std::vector<char> open;
  for (;;) {
    // A value is expected here.
    const auto next = peek();
    if (next == '[' || next == '{') {
      advance();
      const char close = *next == '[' ? ']' : '}';
      // An empty collection is complete at once: it is never pushed, and control drops to the loop
      // below as after a scalar.
      if (!take(close)) {
        open.push_back(*next);
        if (*next == '{') {
          if (auto key = member_key(); !key) return std::unexpected(std::move(key.error()));
        }
        continue;
      }
    } else if (auto read = scalar(); !read) {
      return std::unexpected(std::move(read.error()));
    }
    // A value has ended: close what ends with it, or go on to the next element or member.
    for (;;) {
      if (open.empty()) return {};
      const bool in_array = open.back() == '[';
      if (take(in_array ? ']' : '}')) {
        // The closed collection was itself a value in the one around it, so the same questions are
        // asked again one level up.
        open.pop_back();
        continue;
      }
      if (!peek()) return std::unexpected(error(in_array ? "EOF while parsing a list" : "EOF while parsing an object"));
      if (!take(',')) return std::unexpected(error_at_next(in_array ? "expected `,` or `]`" : "expected `,` or `}`"));
      if (peek() == (in_array ? ']' : '}')) return std::unexpected(error_at_next("trailing comma"));
      if (!in_array) {
        if (auto key = member_key(); !key) return std::unexpected(std::move(key.error()));
      }
      // Leaves the inner loop alone; the outer one then reads the next element or the value of the
      // key just taken.
      break;
    }
  }
}

// Builds the error for a value of the wrong type. Collections are reported at their opening
// character without being read, with an empty one standing in for the type. A scalar is read
// first, so the error falls at its end, and if it is malformed its own syntax error is returned
// instead.
CursorError JsonCursor::type_error(std::string_view expected) {
  const auto next = peek();
  if (next == '[') return error_at_next(invalid_type(nlohmann::json::array(), expected).text);
  if (next == '{') return error_at_next(invalid_type(nlohmann::json::object(), expected).text);
  auto read = scalar();
  if (!read) return std::move(read.error());
  return error(invalid_type(*read, expected).text);
}

// To be called after the last value: white space may follow it, anything else is an error.
CursorStatus JsonCursor::finish() {
  if (peek()) return std::unexpected(error_at_next("trailing characters"));
  return {};
}

}  // namespace fellgrove::json
