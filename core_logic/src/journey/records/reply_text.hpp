#pragma once
// The reply escaping of JSON strings and integers: the engine's JSON token writers
// (support/json_append.hpp), under the names the journey records use.

#include "support/json_append.hpp"

namespace fellgrove::journey {

using fellgrove::json::append_json_integer;
using fellgrove::json::append_json_string;
using fellgrove::json::append_json_unsigned;

}  // namespace fellgrove::journey
