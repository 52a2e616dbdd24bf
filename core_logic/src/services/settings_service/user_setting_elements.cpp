/*
 * Turns a setting definition into what the store keeps and reads the name back out. A definition
 * and a value become attributes, then sealed bytes; `new_user_setting_element` makes the element
 * separately, and the caller joins the two before inserting.
 */
#include "services/settings_service/user_setting_elements.hpp"

#include "element/attribute_envelope.hpp"
#include "element/element_type_registry.hpp"
#include "storage/protected_payload.hpp"
#include "support/json_text.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

namespace fellgrove {

std::string setting_meta_json(std::string_view setting_name) {
  nlohmann::json meta = nlohmann::json::object();
  meta["setting_name"] = std::string(setting_name);
  return json::canonical_json(meta);
}

std::optional<std::string> setting_name_of(std::string_view meta_data) {
  // Meta data that is JSON but lacks a string "setting_name" falls through to the whole text:
  // `{"a":1}` names a setting `{"a":1}`, just as plain `Theme` names `Theme`.
  if (auto parsed = json::parse_json(meta_data); parsed && parsed->is_object()) {
    const auto it = parsed->find("setting_name");
    if (it != parsed->end() && it->is_string()) return it->get<std::string>();
  }
  if (text::is_blank(meta_data)) return std::nullopt;
  return std::string(meta_data);
}

std::unordered_set<std::string> stored_setting_names(std::span<const Element> elements) {
  std::unordered_set<std::string> names;
  for (const Element& element : elements) {
    if (!element.element_meta_data) continue;
    // Elements without a name are passed over and equal names collapse, so the set can be smaller
    // than the listing. No blob is opened.
    if (auto name = setting_name_of(*element.element_meta_data)) names.insert(std::move(*name));
  }
  return names;
}

bool is_monitoring_agent_setting(std::string_view setting_name) {
  return setting_name == "AlertLevel1Action" || setting_name == "MonitoringAgentEnabled";
}

std::vector<nlohmann::json> user_setting_values(const UserSettingDefinition& definition, std::string_view value) {
  nlohmann::json choices = nullptr;
  // Absent choices stay null, keeping seven positions; an empty list becomes `[]`.
  if (definition.choices) choices = *definition.choices;
  return {definition.setting_name, definition.label,      definition.description, definition.parent,
          std::string(value),      definition.input_type, std::move(choices)};
}

Result<nlohmann::json> user_setting_attributes(const UserSettingDefinition& definition, std::string_view value) {
  return attributes_from_values(kUserSettingType, user_setting_values(definition, value));
}

Result<Element> new_user_setting_element(std::string_view user_id, std::string_view setting_name) {
  auto id = random::new_uuid_v4();
  if (!id) return fail(id.error());
  // The data blob stays unset; a later write to a setting inserted without one is refused.
  Element element = new_element(std::move(*id), std::string(kUserSettingType), std::nullopt, std::nullopt);
  element.element_owner_id = std::string(user_id);
  element.element_topic = "User";
  element.element_meta_data = setting_meta_json(setting_name);
  return element;
}

Result<Bytes> seal_user_setting(const nlohmann::json& attributes, std::span<const std::uint8_t> master_key) {
  return seal_attributes(kUserSettingType, attributes, master_key);
}

}  // namespace fellgrove
