#pragma once
// Parsing JSON that comes from outside the program (partner replies, template files) into a
// nlohmann value, refusing nesting deeper than kJsonNestingLimit arrays and objects. Code that
// walks such values recursively relies on that bound. Numbers keep nlohmann's forms (unsigned,
// signed, float); an object keeps the last value of a repeated key. Pure functions, safe to call
// from any thread.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fellgrove {

inline constexpr std::size_t kJsonNestingLimit = 128;

// The text of the error for a value nested deeper than the limit.
std::string json_nesting_error(std::size_t byte_offset);

// The deepest nesting of arrays and objects in `text`, counted outside strings; stops early and
// reports the byte offset of the first bracket past `limit`. For text that is valid JSON the
// count is exact; for other text the parser reports its own error afterwards.
struct NestingScan {
  bool within_limit;
  std::size_t offset;  // of the first bracket that went past the limit
};
NestingScan scan_json_nesting(std::string_view text, std::size_t limit);

// One JSON text (blanks, tabs, carriage returns and line feeds allowed around it) into a value,
// or the parser's message. Nesting deeper than kJsonNestingLimit fails before parsing.
std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text);

}  // namespace fellgrove
