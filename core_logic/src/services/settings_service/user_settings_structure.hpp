#pragma once
// The navigable index of a user's settings: one `UserSettingsGroup` element per group and
// sub-group (made once, never changed) and the `IAMStructure` element "IAM-USER-SETTINGS-<user>"
// whose sealed payload is a tree of nodes keyed by address: [1] the root, groups under it,
// under each group its sub-groups and then its settings. Each run rebuilds the whole tree from
// the records it is given. No lock of its own: callers serialise one user's runs.

#include <compare>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/element_store_access.hpp"
#include "services/settings_service/user_setting_definition.hpp"

namespace fellgrove {

using GroupPath = std::vector<std::string>;
using GroupIds = std::map<GroupPath, std::string>;

// Split at "/" and ">", each piece trimmed of white space, empty pieces dropped; "General"
// when nothing remains.
GroupPath normalize_group_path(std::string_view parent);

// Segment by segment, ASCII A-Z folded, bytes compared; a shorter prefix sorts first.
std::strong_ordering compare_group_paths(const GroupPath& a, const GroupPath& b);

// The segments joined with " / ".
std::string group_path_text(const GroupPath& path);

// The node map for these records; `group_ids` holds the element id of every group they use.
nlohmann::json build_user_settings_structure(std::string_view user_id,
                                             std::span<const UserSettingDefinition> records,
                                             const GroupIds& group_ids);

// Makes the user's missing group elements, then writes the structure element (inserted when
// absent, replaced whole otherwise). The first store, schema or cipher error ends the run;
// what was written before it stays.
Status seed_user_settings_structure(ElementStoreAccess& store, std::string_view user_id,
                                    std::span<const UserSettingDefinition> records,
                                    std::span<const std::uint8_t> master_key);

}  // namespace fellgrove
