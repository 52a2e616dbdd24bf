#pragma once
// The stored form of one user setting: a `UserSetting` element owned by the user, topic "User",
// meta data {"setting_name":<name>} (readable without the master key) and its attribute
// envelope sealed under the user's master key. Pure helpers shared by account creation, login
// and the settings service; safe from any thread.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "services/settings_service/user_setting_definition.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::string_view kUserSettingType = "UserSetting";

// {"setting_name":<name>}, compact.
std::string setting_meta_json(std::string_view setting_name);

// The "setting_name" string of a JSON object text; else the whole text when it is not blank.
std::optional<std::string> setting_name_of(std::string_view meta_data);

std::unordered_set<std::string> stored_setting_names(std::span<const Element> elements);

// Names that no catalogue defines and that every listing leaves out.
bool is_monitoring_agent_setting(std::string_view setting_name);

// The seven attribute values in the type's order: name, label, description, parent, `value`,
// input type, choices (a JSON array of texts, or null).
std::vector<nlohmann::json> user_setting_values(const UserSettingDefinition& definition, std::string_view value);

// The attribute object of the `UserSetting` type made from those values (the registry's error
// when they do not fit the type).
Result<nlohmann::json> user_setting_attributes(const UserSettingDefinition& definition, std::string_view value);

// A new, unsealed-blob-free element: fresh id, type, topic "User", owner, meta data.
Result<Element> new_user_setting_element(std::string_view user_id, std::string_view setting_name);

// The attribute envelope of `attributes` for the `UserSetting` type, sealed under `master_key`.
Result<Bytes> seal_user_setting(const nlohmann::json& attributes, std::span<const std::uint8_t> master_key);

}  // namespace fellgrove
