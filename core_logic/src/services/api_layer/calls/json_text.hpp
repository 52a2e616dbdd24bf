#pragma once
// JSON texts of the API layer: reading with a nesting limit of 128 (texts from outside the
// program), and writing compact with the members of every object in ascending byte order of
// their keys (nlohmann's objects are sorted maps, so dumping is enough). Pure functions.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/core_error.hpp"

namespace fellgrove::api {

inline constexpr std::size_t kMaxJsonNesting = 128;

// One JSON value, white space around it allowed; the error is the reader's text.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

std::string write_json_compact(const nlohmann::json& value);

}  // namespace fellgrove::api
