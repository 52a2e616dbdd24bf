#pragma once
// The JSON form of a YAML node: null to null, booleans, integers (signed, or unsigned beyond the
// signed range) and finite floats to JSON numbers, infinities and NaN to null, text to a string,
// a sequence to an array, a mapping to an object of its text-keyed entries (other keys dropped,
// a repeated key keeps its last value), a node with a tag outside the core schema to null.
// Aliases are looked through. Objects are nlohmann::json's byte-ordered maps.

#include <nlohmann/json.hpp>

#include "yaml/yaml_node.hpp"

namespace fellgrove::yaml {

nlohmann::json yaml_to_json(const YamlNode& node);

}  // namespace fellgrove::yaml
