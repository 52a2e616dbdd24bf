#pragma once
// One node of a settings structure tree (the system's and each user's): its id, element type,
// alias, label and quantity, in the form the tree's JSON keeps them.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace fellgrove {

nlohmann::json structure_node(std::string id, std::string_view type, std::string alias, std::string label,
                              std::string quantity);

}  // namespace fellgrove
