#pragma once
// The named inputs that partner commands build from their arguments for the declarative API
// layer: each replaces an input of the same name already in the map. Pure; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_call.hpp"
#include "services/api_layer/calls/api_input_value.hpp"

namespace solvenar {

// A text argument as received.
void add_text_input(fellgrove::api::ApiInputValues& inputs, std::string_view name, std::string text);
// An integer argument as its decimal text.
void add_decimal_input(fellgrove::api::ApiInputValues& inputs, std::string_view name, std::int64_t value);
// A JSON value (a request body).
void add_json_input(fellgrove::api::ApiInputValues& inputs, std::string_view name, nlohmann::json value);
// An argument as the text input of its own name: a text as received, an integer in decimal, a
// boolean as "1" or "0".
void add_arg_input(fellgrove::api::ApiInputValues& inputs, const CommandCall& call, const TextArg& arg);
void add_arg_input(fellgrove::api::ApiInputValues& inputs, const CommandCall& call, const IntegerArg& arg);
void add_arg_input(fellgrove::api::ApiInputValues& inputs, const CommandCall& call, const BooleanArg& arg);
template <class... Args>
void add_arg_inputs(fellgrove::api::ApiInputValues& inputs, const CommandCall& call, const Args&... args) {
  (add_arg_input(inputs, call, args), ...);
}

}  // namespace solvenar
