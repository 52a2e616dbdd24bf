#pragma once
// Lenient reading of one text field of a partner reply under a list of alias keys: the first key
// that holds a text (returned as it is, an empty text included), a number or a boolean (returned
// as its JSON text) wins; null, arrays, objects and absent keys move on. A value that is not an
// object has no keys. Pure; safe from any thread.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fellgrove::wordpress {

std::optional<std::string> json_string_field(const nlohmann::json& value, std::initializer_list<std::string_view> keys);

}  // namespace fellgrove::wordpress
