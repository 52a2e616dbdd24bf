/*
 * Names the kind of an input value and erases values once they are done with. The walk over the
 * map hands texts and file bytes to the string wipe, and JSON to a recursive wipe that reaches
 * nested strings and keys.
 */
#include "services/api_layer/calls/api_input_value.hpp"

#include "support/secret.hpp"

namespace fellgrove::api {

std::string_view api_input_kind_name(const ApiInputValue& value) {
  // The index follows the order of the alternatives in ApiInputValue, so reordering the variant
  // changes the names.
  switch (value.index()) {
    case 0: return "string";
    case 1: return "json";
    default: return "file";
  }
}

namespace {
void wipe_text(std::string& text) {
  secure_wipe(text.data(), text.size());
  text.clear();
}
}  // namespace

void wipe_json(nlohmann::json& value) {
  if (value.is_string()) {
    wipe_text(value.get_ref<std::string&>());
  } else if (value.is_object()) {
    // Keys are const inside the object: the members are moved out first, then wiped.
    nlohmann::json::object_t members = std::move(value.get_ref<nlohmann::json::object_t&>());
    while (!members.empty()) {
      // The extracted node owns its key, so the key's own buffer is overwritten before the node is
      // freed.
      auto node = members.extract(members.begin());
      wipe_text(node.key());
      wipe_json(node.mapped());
    }
  } else if (value.is_array()) {
    for (auto& item : value) wipe_json(item);
  }
  value = nullptr;
}

void wipe_input_values(ApiInputValues& values) {
  for (auto& [name, value] : values) {
    if (auto* text = std::get_if<TextValue>(&value)) wipe_text(text->text);
    if (auto* json = std::get_if<JsonValue>(&value)) wipe_json(json->value);
    if (auto* file = std::get_if<FileValue>(&value)) wipe_text(file->bytes);
  }
  values.clear();
}

}  // namespace fellgrove::api
