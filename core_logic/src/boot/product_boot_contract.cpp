/*
 * Builds a contract from its first two lists and answers what readers ask of it: whether a list
 * holds a word, and which dimension files its required dimensions enable. Both answers compare
 * trimmed, ASCII-folded copies or views, so the contract keeps its texts as written. The functions
 * share no state and need no order of calls.
 */
#include "boot/product_boot_contract.hpp"

#include <algorithm>

#include "element/attribute_envelope.hpp"
#include "support/text.hpp"

namespace fellgrove {

ProductBootContract new_boot_contract(std::span<const std::string> required_dimensions,
                                      std::span<const std::string> optional_features) {
  ProductBootContract contract;
  contract.required_dimensions.assign(required_dimensions.begin(), required_dimensions.end());
  contract.optional_features.assign(optional_features.begin(), optional_features.end());
  return contract;
}

bool contains_ignore_case(std::span<const std::string> list, std::string_view name) {
  const std::string_view wanted = text::trim(name);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& entry) { return text::ascii_iequals(text::trim(entry), wanted); });
}

std::vector<std::string> enabled_dimension_files_in(std::span<const DimensionFile> table,
                                                    std::span<const std::string> required_dimensions) {
  std::vector<std::string> names;
  if (required_dimensions.empty()) {
    for (const auto& file : table) names.emplace_back(file.name);
    return names;
  }
  std::vector<std::string> lowered;
  for (const auto& dimension : required_dimensions) lowered.push_back(text::ascii_lowercase(text::trim(dimension)));
  // Walking the table, not the required names, gives table order and adds a file once even when
  // its dimension is listed twice.
  for (const auto& file : table) {
    const std::string key = text::ascii_lowercase(text::trim(file_stem_string(file.name)));
    if (std::find(lowered.begin(), lowered.end(), key) != lowered.end()) names.emplace_back(file.name);
  }
  return names;
}

std::vector<std::string> enabled_dimension_files(const ProductBootContract& contract) {
  return enabled_dimension_files_in(builtin_dimension_files(), contract.required_dimensions);
}

}  // namespace fellgrove
