#pragma once
// The system settings: five built-in ones (version, environment, update frequency and the two
// window switches of "app.ini") plus a product's overrides, rebuilt at every start as cached
// `SystemSetting` elements "SYS-<name>" at "[1.n]", and the structure "IAM-SYSTEM-SETTINGS"
// that lists them. Stored values never win over the defaults. Pure builders; only
// `seed_system_settings_structure` touches the store.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/boot_config.hpp"
#include "element/element.hpp"
#include "storage/element_store_access.hpp"

namespace fellgrove {

struct SystemSettingEntry {
  std::string name;
  nlohmann::json value;

  friend bool operator==(const SystemSettingEntry&, const SystemSettingEntry&) = default;
};

using SystemSettingPair = std::pair<std::string, std::string>;  // name, value text

// The defaults with the overrides applied (names matched with ASCII case ignored; a match keeps
// its first name and place, others are appended), as elements in address order.
std::vector<Element> default_system_settings(const BootConfig& boot_config,
                                             std::span<const SystemSettingEntry> overrides);

Element system_setting_element(const SystemSettingEntry& entry, std::size_t index);

// The name and value text read back from an element's plain blob; nothing on any fault.
std::optional<SystemSettingPair> system_setting_name_value(const Element& element);

// A string's content, "" for nothing, else the compact JSON text.
std::string setting_value_text(const std::optional<nlohmann::json>& value);

nlohmann::json build_system_settings_structure(std::span<const SystemSettingPair> pairs);

// Builds the structure element (fresh revision) and caches it; the store's error unchanged.
Status seed_system_settings_structure(ElementStoreAccess& store, std::span<const SystemSettingPair> pairs);

}  // namespace fellgrove
