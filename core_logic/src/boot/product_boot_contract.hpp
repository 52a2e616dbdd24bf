#pragma once
// What a product asks of the engine at start: the `ProductBootContract`, eight lists (the
// dimensions it requires, the optional features it switches on, its overrides of the default
// system settings, the records it seeds on a fresh store, its question-set and mediation texts,
// and its own user-setting definitions); the name matching with which every reader asks whether a
// contract list holds a word; and the selection of the built-in dimension files that the
// required dimensions enable. A contract is a plain value, never changed once built, so any
// number of threads may read one at once.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "element/seed_record.hpp"
#include "element/dimension_files.hpp"
#include "services/settings_service/system_settings.hpp"
#include "services/settings_service/user_setting_definition.hpp"

namespace fellgrove {

struct ProductBootContract {
  std::vector<std::string> required_dimensions;
  std::vector<std::string> optional_features;  // the one word read is "reference_question_sets"
  std::vector<SystemSettingEntry> system_setting_overrides;
  std::vector<SeedRecord> seed_records;  // in seeding order
  std::vector<std::string> question_set_templates;  // one template JSON text each
  // Texts built into the program, so borrowed for the program's lifetime.
  std::vector<std::string_view> mediation_yaml_definitions;
  std::vector<std::string_view> mediation_json_catalogs;
  std::vector<UserSettingDefinition> setting_definitions;  // merged after the built-in catalogue

  friend bool operator==(const ProductBootContract&, const ProductBootContract&) = default;
};

// Copies of both lists; the other six empty.
ProductBootContract new_boot_contract(std::span<const std::string> required_dimensions,
                                      std::span<const std::string> optional_features);

// True when `list` holds `name`: both trimmed of Unicode white space, then equal once the ASCII
// letters are folded to lower case (other characters must match exactly).
bool contains_ignore_case(std::span<const std::string> list, std::string_view name);

// The names of the built-in dimension files that the contract enables, in table order: all 26
// when `required_dimensions` is empty, else those whose file stem, trimmed and ASCII
// lower-cased, equals a trimmed, lower-cased required dimension.
std::vector<std::string> enabled_dimension_files(const ProductBootContract& contract);

// The same selection over any table of files.
std::vector<std::string> enabled_dimension_files_in(std::span<const DimensionFile> table,
                                                    std::span<const std::string> required_dimensions);

}  // namespace fellgrove
