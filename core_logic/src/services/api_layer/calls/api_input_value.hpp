#pragma once
// The values a caller hands to an endpoint call, by input name: a text, a JSON value, or a file
// (bytes, file name, optional content type). Plain values; the call owns its map.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace fellgrove::api {

struct TextValue {
  std::string text;
};

struct JsonValue {
  nlohmann::json value;
};

struct FileValue {
  std::string bytes;  // any bytes
  std::string file_name;
  std::optional<std::string> content_type;
};

using ApiInputValue = std::variant<TextValue, JsonValue, FileValue>;

// Names compared exactly (letter case significant); iteration in ascending byte order.
using ApiInputValues = std::map<std::string, ApiInputValue, std::less<>>;

// "string", "json" or "file": the kind of a value as the call records name it.
std::string_view api_input_kind_name(const ApiInputValue& value);

// Overwrites the texts and bytes of every value, JSON strings and keys included (they may be
// passwords or authorization texts), and empties the map.
void wipe_input_values(ApiInputValues& values);

// Overwrites every string in `value` (members' keys too) and leaves it null.
void wipe_json(nlohmann::json& value);

}  // namespace fellgrove::api
