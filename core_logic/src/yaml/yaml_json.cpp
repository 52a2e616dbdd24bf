/*
 * Builds a JSON value from a YAML node by recursion over sequences and mappings, copying scalars
 * according to their resolved type.
 */
#include "yaml/yaml_json.hpp"

#include <cmath>

namespace fellgrove::yaml {

nlohmann::json yaml_to_json(const YamlNode& node) {
  const YamlNode& n = node.resolved();
  // A node that is still an alias here has no target, so it becomes null.
  if (n.kind == NodeKind::Alias || n.is_tagged()) return nullptr;
  switch (n.kind) {
    case NodeKind::Scalar:
      switch (n.scalar_type) {
        case ScalarType::Null: return nullptr;
        case ScalarType::Bool: return n.bool_value;
        case ScalarType::Int:
          if (n.int_is_unsigned) return n.uint_value;
          return n.int_value;
        case ScalarType::Float:
          // JSON has no number for infinity or NaN.
          if (!std::isfinite(n.float_value)) return nullptr;
          return n.float_value;
        case ScalarType::Text: return n.text;
      }
      return nullptr;
    case NodeKind::Sequence: {
      nlohmann::json array = nlohmann::json::array();
      for (const auto& item : n.items) array.push_back(yaml_to_json(item));
      return array;
    }
    case NodeKind::Mapping: {
      nlohmann::json object = nlohmann::json::object();
      for (const auto& entry : n.entries) {
        // Keys typed as other than text yield nothing here: a plain 1 is skipped, a quoted "1" is
        // kept. Assignment lets a later duplicate overwrite.
        if (auto key = entry.key.as_text()) object[std::string(*key)] = yaml_to_json(entry.value);
      }
      return object;
    }
    case NodeKind::Alias: break;
  }
  return nullptr;
}

}  // namespace fellgrove::yaml
