/*
 * Turns command arguments and request bodies into entries of the input map; the typed overloads
 * file each argument under its own key and leave the storing to the shared text and decimal
 * helpers.
 */
#include "commands/partner/partner_inputs.hpp"

#include <utility>

namespace solvenar {

namespace api = fellgrove::api;

void add_text_input(api::ApiInputValues& inputs, std::string_view name, std::string text) {
  inputs.insert_or_assign(std::string(name), api::TextValue{std::move(text)});
}

void add_decimal_input(api::ApiInputValues& inputs, std::string_view name, std::int64_t value) {
  inputs.insert_or_assign(std::string(name), api::TextValue{std::to_string(value)});
}

void add_json_input(api::ApiInputValues& inputs, std::string_view name, nlohmann::json value) {
  // Stored as a JSON value, not as text, so a body keeps its structure in the map.
  inputs.insert_or_assign(std::string(name), api::JsonValue{std::move(value)});
}

void add_arg_input(api::ApiInputValues& inputs, const CommandCall& call, const TextArg& arg) {
  add_text_input(inputs, arg.key, call[arg]);
}

void add_arg_input(api::ApiInputValues& inputs, const CommandCall& call, const IntegerArg& arg) {
  add_decimal_input(inputs, arg.key, call[arg]);
}

void add_arg_input(api::ApiInputValues& inputs, const CommandCall& call, const BooleanArg& arg) {
  // False still adds an entry, "0", so it stays distinct from an input that was never given.
  add_text_input(inputs, arg.key, call[arg] ? "1" : "0");
}

}  // namespace solvenar
