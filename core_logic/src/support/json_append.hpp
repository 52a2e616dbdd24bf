#pragma once
// Appending JSON tokens to a text: strings with the record escaping (a backslash before a double
// quote and a backslash; \b \t \n \f \r for those controls, \u00xx for the other controls below
// U+0020; every other byte, "/" and U+007F and non-ASCII UTF-8 included, as itself) and integers
// in decimal. Text that is not valid UTF-8 has each invalid byte written as U+FFFD, as the
// engine's JSON writers do, so the result is always valid JSON. Pure functions.

#include <cstdint>
#include <string>
#include <string_view>

namespace fellgrove::json {

void append_json_string(std::string& out, std::string_view text);
void append_json_integer(std::string& out, std::int64_t value);
void append_json_unsigned(std::string& out, std::uint64_t value);

}  // namespace fellgrove::json
