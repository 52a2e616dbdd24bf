#pragma once
// The texts of the errors that reading a record from a JSON value can give. They describe what
// was found and what was expected, never where: only the missing-field error names a key. Pure
// functions, safe from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fellgrove {

// One reading error: its complete text, e.g. "missing field `journals`".
struct ReadingError {
  std::string text;
  friend bool operator==(const ReadingError&, const ReadingError&) = default;
};

// How a found value is described: "null", "boolean `true`", "integer `-5`", "floating point
// `2.5`", "string \"abc\"", "sequence", "map".
std::string found_text(const nlohmann::json& value);

// A float in its shortest form that reads back as the same 64-bit value, with ".0" after a
// whole number written without an exponent ("3.0", "2.5", "1.8446744073709552e19", "1e30").
std::string shortest_float_text(double value);

ReadingError invalid_type(const nlohmann::json& found, std::string_view expected);
ReadingError invalid_integer_value(std::uint64_t found, std::string_view expected);
// "invalid value: " + the found value's text + ", expected " + `expected`.
ReadingError invalid_value(const nlohmann::json& found, std::string_view expected);
ReadingError missing_field(std::string_view key);
ReadingError invalid_length(std::size_t length, std::string_view expected);
ReadingError extra_elements(std::size_t length);
// A value built in code can be nested deeper than any parsed reply may be; reading stops there
// instead of recursing without bound.
ReadingError nesting_too_deep();

}  // namespace fellgrove
