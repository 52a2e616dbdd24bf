#pragma once
// Each local user's settings: one sealed `UserSetting` element per setting. Reads them back as
// records or as a name-to-value map, changes one value, and synchronises (creates the settings
// the user lacks from the merged catalogue, then rebuilds the settings tree). Every operation
// gets the store, the user's id and master key from the calling command; a sync and a write of
// one user hold that user's lock from `ProductUserSettingsState`, so they never overlap.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/element_store_access.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "services/settings_service/user_setting_definition.hpp"

namespace fellgrove {

// The user's readable settings, sorted by group then name (ASCII case folded, stable).
// Elements that cannot be opened or read are skipped.
Result<std::vector<UserSettingDefinition>> load_user_setting_records(ElementStoreAccess& store,
                                                                     std::string_view user_id,
                                                                     std::span<const std::uint8_t> master_key);

// Name to value; of two records of one name the later one in sorted order wins.
Result<std::map<std::string, std::string>> list_user_settings(ElementStoreAccess& store, std::string_view user_id,
                                                              std::span<const std::uint8_t> master_key);

// Writes `value` into the user's setting (creating it from its definition when the user has
// none yet), then synchronises; both in one transaction, so a failure leaves the old value.
Status set_user_setting(ElementStoreAccess& store, ProductUserSettingsState& settings, std::string_view user_id,
                        std::span<const std::uint8_t> master_key, std::string_view setting_name,
                        std::string_view value);

// Creates the settings the user lacks, then rebuilds the user's groups and settings tree, in
// one transaction. A failed listing of the stored settings fails the sync (nothing is created
// on a guess).
Status sync_user_settings(ElementStoreAccess& store, ProductUserSettingsState& settings, std::string_view user_id,
                          std::span<const std::uint8_t> master_key);

}  // namespace fellgrove
