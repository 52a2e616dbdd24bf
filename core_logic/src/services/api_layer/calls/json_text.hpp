#pragma once
// JSON texts of the API layer: reading with the engine's one nesting limit and cost budget for
// texts from outside the program (the engine's own parse, with its messages), and writing compact with the members of every object in ascending byte order of
// their keys (nlohmann's objects are sorted maps, so dumping is enough). Pure functions.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/core_error.hpp"
#include "support/json_text.hpp"

namespace fellgrove::api {

inline constexpr std::size_t kMaxJsonNesting = json::kOutsideJsonMaxDepth;

// One JSON value, white space around it allowed; the error is the engine reader's short text,
// also for a text whose values would cost more memory than its size allows.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text);

// A reply body from outside: as parse_json_text, and a text that holds a NUL character written
// as the escape "\u0000" is refused as one that holds the raw byte is ("syntax error: an
// escaped NUL character at offset N"): no reply text carries a NUL onward.
std::expected<nlohmann::json, std::string> parse_json_reply_text(std::string_view text);

// A caller's own reading of a JSON reply's text, in place of the JSON value (a record read
// straight from the text): the error is that of a text that is not JSON, with the texts that
// parse_json_text gives. What the reading yields stays with the caller.
using JsonReplyReader = std::function<std::expected<void, std::string>(std::string_view text)>;

// A reply body from outside read by `reader`, refused as parse_json_reply_text refuses it.
std::expected<void, std::string> read_json_reply_text(std::string_view text, const JsonReplyReader& reader);

std::string write_json_compact(const nlohmann::json& value);

}  // namespace fellgrove::api
