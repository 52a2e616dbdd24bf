#pragma once
// `UserSettingDefinition`: one user setting, as catalogue entry, as the product's own definition
// and as a setting read back from the store (then `id` is the UserSetting element's id and
// `value` the stored value). A plain value; copies are deep.

#include <optional>
#include <string>
#include <vector>

namespace fellgrove {

struct UserSettingDefinition {
  std::optional<std::string> id;
  std::string setting_name;
  std::string label;
  std::string description;
  std::string parent;  // the group path
  std::string value;   // the default, or the stored value
  std::string input_type;
  std::optional<std::vector<std::string>> choices;

  friend bool operator==(const UserSettingDefinition&, const UserSettingDefinition&) = default;
};

}  // namespace fellgrove
