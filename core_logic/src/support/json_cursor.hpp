#pragma once
// A pull reader over one JSON text, for record readers that must see what a parsed value tree
// hides: members in text order, a key given twice, and where in the text each fault lies. It
// reads strict RFC 8259 JSON (white space is space, tab, line feed and carriage return; strings
// must be valid UTF-8) and reports faults as "<problem> at line L column C", the column counting
// the bytes read on that line (so the end of an empty text is column 0).
//
// Numbers read as nlohmann values: an integer that fits 64 bits stays an integer (unsigned when
// not negative), any other number is a 64-bit float. Objects read whole keep their members by
// key, the last of a repeated key winning.
//
// A cursor belongs to one reading on one thread; it borrows the text.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fellgrove::json {

struct CursorError {
  std::string problem;
  std::size_t line = 1;
  std::size_t column = 0;

  std::string text() const;  // "<problem> at line <line> column <column>"
};

template <class T>
using CursorResult = std::expected<T, CursorError>;
using CursorStatus = std::expected<void, CursorError>;

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // The next character after white space, or none at the end of the text.
  std::optional<char> peek();
  // Takes the character that `peek` gave.
  void advance();
  // Takes `c` when it comes next (after white space).
  bool take(char c);

  // A fault at the last character read, or at the next one.
  CursorError error(std::string problem) const;
  CursorError error_at_next(std::string problem);

  // A string (the cursor at its opening quote).
  CursorResult<std::string> string();
  // An object member's key and the colon after it (the cursor before the key).
  CursorResult<std::string> member_key();
  // The value that comes next, read whole; arrays and objects count against `depth_left` (one
  // each, the limit hit when none is left: "recursion limit exceeded").
  CursorResult<nlohmann::json> value(std::size_t depth_left);
  // The value that comes next, checked and dropped; its nesting is not limited.
  CursorStatus skip_value();
  // A type error at the value that comes next, expecting `expected`: a scalar is read to be
  // described ("invalid type: integer `5`, expected a string"), an array or object is left unread
  // ("sequence", "map").
  CursorError type_error(std::string_view expected);

  // At the end of the text, after white space; "trailing characters" otherwise.
  CursorStatus finish();

 private:
  CursorResult<nlohmann::json> scalar();
  CursorResult<nlohmann::json> number();
  CursorStatus literal(std::string_view word);
  CursorResult<char32_t> hex_escape();
  void skip_white_space();
  char take_char();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t line_start_ = 0;
};

}  // namespace fellgrove::json
