#pragma once
// The catalogue of user settings: the 22 built-in definitions and their merge with a product's
// own. Every call builds fresh lists; nothing is cached, so any thread may call at any time.

#include <span>
#include <vector>

#include "services/settings_service/user_setting_definition.hpp"

namespace fellgrove {

std::vector<UserSettingDefinition> builtin_user_setting_definitions();

// The built-in catalogue in its order, where a product definition with the same setting name
// (byte for byte) replaces the entry in place and every other one is appended in product order.
std::vector<UserSettingDefinition> user_setting_definitions(std::span<const UserSettingDefinition> product_definitions);

}  // namespace fellgrove
