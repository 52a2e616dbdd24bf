/*
 * Looks up alias keys in the order given and returns the first usable value as text.
 */
#include "services/orlendel_wordpress_service/reply_fields.hpp"

namespace fellgrove::wordpress {

std::optional<std::string> json_string_field(const nlohmann::json& value, std::initializer_list<std::string_view> keys) {
  if (!value.is_object()) return std::nullopt;
  for (std::string_view key : keys) {
    auto found = value.find(key);
    if (found == value.end()) continue;
    if (found->is_string()) return found->get<std::string>();
    // The JSON text of the value is returned: true gives "true" and 3.5 gives "3.5".
    if (found->is_boolean() || found->is_number()) return found->dump();
  }
  return std::nullopt;
}

}  // namespace fellgrove::wordpress
