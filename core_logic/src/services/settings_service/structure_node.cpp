/*
 * Builds one tree node as a JSON object, so that the root and its children share the same set of
 * keys whichever caller makes them.
 */
#include "services/settings_service/structure_node.hpp"

namespace fellgrove {

nlohmann::json structure_node(std::string id, std::string_view type, std::string alias, std::string label,
                              std::string quantity) {
  // The inner braces around the alias make "aliases" an array of one text, not a plain text.
  return nlohmann::json{{"id", std::move(id)},       {"type", std::string(type)},
                        {"aliases", {std::move(alias)}}, {"ce", "nn"},
                        {"label", std::move(label)}, {"quantity", std::move(quantity)}};
}

}  // namespace fellgrove
