#include "services/api_layer/calls/api_input_value.hpp"

#include "support/secret.hpp"

namespace fellgrove::api {

std::string_view api_input_kind_name(const ApiInputValue& value) {
  switch (value.index()) {
    case 0: return "string";
    case 1: return "json";
    default: return "file";
  }
}

void wipe_input_values(ApiInputValues& values) {
  auto wipe = [](std::string& text) {
    secure_wipe(text.data(), text.size());
    text.clear();
  };
  for (auto& [name, value] : values) {
    if (auto* text = std::get_if<TextValue>(&value)) wipe(text->text);
    if (auto* file = std::get_if<FileValue>(&value)) wipe(file->bytes);
  }
  values.clear();
}

}  // namespace fellgrove::api
