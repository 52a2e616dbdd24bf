/*
 * Turns the boot configuration and a product's overrides into setting elements, reads name and
 * value text back from such elements, and builds the tree that lists them. The usual path runs
 * from the entries to elements, from the elements to pairs, and from the pairs to the structure
 * that is put in the store's cache. Values stay JSON inside the elements and become plain text
 * only when read back. Elements and tree nodes are each numbered from their own list, so their
 * addresses agree only while both hold the same settings in the same order.
 */
#include "services/settings_service/system_settings.hpp"

#include <algorithm>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "element/element_type_registry.hpp"
#include "services/settings_service/structure_node.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

constexpr std::string_view kSystemSettingType = "SystemSetting";
constexpr std::string_view kStructureId = "IAM-SYSTEM-SETTINGS";

}  // namespace

std::vector<Element> default_system_settings(const BootConfig& boot_config,
                                             std::span<const SystemSettingEntry> overrides) {
  std::vector<SystemSettingEntry> entries{
      {"SystemVersion", "1.0.0"},
      {"Environment", "Production"},
      {"EngineUpdateFrequency", "1000"},
      {"StartFullscreen", boot_config.start_fullscreen},
      {"KeepInBackground", boot_config.keep_in_background},
  };
  for (const SystemSettingEntry& override_entry : overrides) {
    // The search covers entries appended earlier in this loop too, so "NewOne" followed by
    // "NEWONE" gives one entry with the later value.
    auto same = std::find_if(entries.begin(), entries.end(), [&](const SystemSettingEntry& e) {
      return text::ascii_iequals(e.name, override_entry.name);
    });
    if (same != entries.end()) {
      // Only the value changes. The name keeps its first spelling because the element id is built
      // from it: an override "environment" still ends up as "SYS-Environment".
      same->value = override_entry.value;
    } else {
      entries.push_back(override_entry);
    }
  }
  std::vector<Element> elements;
  elements.reserve(entries.size());
  // Numbering waits until all overrides are in, so the addresses run without gaps.
  for (std::size_t i = 0; i < entries.size(); ++i) elements.push_back(system_setting_element(entries[i], i));
  return elements;
}

Element system_setting_element(const SystemSettingEntry& entry, std::size_t index) {
  // The values are paired with the type's attribute names by position, name first. If that pairing
  // gives nothing, the fixed names below are used instead.
  auto paired = attributes_from_values(kSystemSettingType, {entry.name, entry.value});
  nlohmann::json attributes =
      paired ? std::move(*paired) : nlohmann::json{{"SettingName", entry.name}, {"SettingValue", entry.value}};
  // The index counts from 0 and the address from 1, so index 2 becomes "[1.3]".
  Element element = new_element("SYS-" + entry.name, std::string(kSystemSettingType),
                                "[1." + std::to_string(index + 1) + "]", std::move(attributes));
  element.element_topic = "System";
  element.element_meta_data = json::canonical_json(nlohmann::json{{"setting_name", entry.name}});
  return element;
}

std::optional<SystemSettingPair> system_setting_name_value(const Element& element) {
  if (!element.element_data_blob) return std::nullopt;
  const Bytes& blob = *element.element_data_blob;
  auto parsed = json::parse_json(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
  if (!parsed) return std::nullopt;
  const nlohmann::json& attributes = envelope_payload(*parsed);
  // Looks the attribute names up by the same positions the builder fills, 0 for the name and 1 for
  // the value, so both sides follow the type's own list.
  auto name_key = attribute_name_at(kSystemSettingType, 0);
  auto value_key = attribute_name_at(kSystemSettingType, 1);
  if (!name_key || !value_key || !attributes.is_object()) return std::nullopt;
  const auto name = attributes.find(*name_key);
  // A setting without a text name cannot be listed and is refused, whereas a missing value is
  // accepted below and read as "".
  if (name == attributes.end() || !name->is_string()) return std::nullopt;
  const auto value = attributes.find(*value_key);
  return SystemSettingPair{name->get<std::string>(),
                           setting_value_text(value == attributes.end() ? std::nullopt
                                                                        : std::optional<nlohmann::json>(*value))};
}

std::string setting_value_text(const std::optional<nlohmann::json>& value) {
  if (!value) return "";
  // Texts are returned as they are, because writing them as JSON would add quotes: Test, not
  // "Test" in quotes.
  if (value->is_string()) return value->get<std::string>();
  return json::canonical_json(*value);
}

// The result is one flat object keyed by address; the nesting lies in the addresses alone. Its
// keys are sorted as texts, so "[1.10]" comes before "[1.2]" and readers must not take the key
// order for the setting order.
nlohmann::json build_system_settings_structure(std::span<const SystemSettingPair> pairs) {
  nlohmann::json nodes = nlohmann::json::object();
  // The root's quantity is the number of settings, while a child's quantity holds that setting's
  // value text. With no pairs the root stands alone with "0".
  nodes["[1]"] = structure_node(std::string(kStructureId), "IAMStructure", "SYSTEM_SETTINGS", "System Settings",
                      std::to_string(pairs.size()));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [name, value] = pairs[i];
    nodes["[1." + std::to_string(i + 1) + "]"] = structure_node("SYS-" + name, kSystemSettingType, name, name, value);
  }
  return nodes;
}

Status seed_system_settings_structure(ElementStoreAccess& store, std::span<const SystemSettingPair> pairs) {
  // Made first, so that a failure returns before anything has reached the store.
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  Element structure = new_element(std::string(kStructureId), "IAMStructure", "[1]", build_system_settings_structure(pairs));
  structure.element_topic = "SystemSettings";
  structure.element_revision = std::move(*revision);
  structure.element_meta_data = R"({"iam_type":"SystemSettings"})";
  return store.cache_element(structure);
}

}  // namespace fellgrove
