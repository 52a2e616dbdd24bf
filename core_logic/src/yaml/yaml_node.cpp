/*
 * Implements typed reading of a parsed YAML tree. Each accessor first steps through an alias, then
 * checks kind, tag and scalar type, and returns nothing on a mismatch without converting.
 */
#include "yaml/yaml_node.hpp"

#include "yaml/yaml_core_schema.hpp"

namespace fellgrove::yaml {

const YamlNode& YamlNode::resolved() const {
  // One step is enough, since link_aliases registers anchors only for nodes that are not aliases.
  if (kind == NodeKind::Alias && alias_target != nullptr) return *alias_target;
  return *this;
}

bool YamlNode::is_tagged() const {
  const YamlNode& n = resolved();
  return !n.tag.empty() && n.tag != "!" && !is_core_schema_tag(n.tag);
}

bool YamlNode::is_null() const {
  const YamlNode& n = resolved();
  return n.kind == NodeKind::Scalar && !n.is_tagged() && n.scalar_type == ScalarType::Null;
}

std::optional<bool> YamlNode::as_bool() const {
  const YamlNode& n = resolved();
  if (n.kind != NodeKind::Scalar || n.is_tagged() || n.scalar_type != ScalarType::Bool) return std::nullopt;
  return n.bool_value;
}

std::optional<std::int64_t> YamlNode::as_int() const {
  const YamlNode& n = resolved();
  // An integer above the int64 range gives none here; its value is in uint_value.
  if (n.kind != NodeKind::Scalar || n.is_tagged() || n.scalar_type != ScalarType::Int || n.int_is_unsigned) return std::nullopt;
  return n.int_value;
}

std::optional<double> YamlNode::as_float() const {
  const YamlNode& n = resolved();
  if (n.kind != NodeKind::Scalar || n.is_tagged() || n.scalar_type != ScalarType::Float) return std::nullopt;
  return n.float_value;
}

std::optional<std::string_view> YamlNode::as_text() const {
  const YamlNode& n = resolved();
  if (n.kind != NodeKind::Scalar || n.is_tagged() || n.scalar_type != ScalarType::Text) return std::nullopt;
  return std::string_view(n.text);
}

const YamlNode* YamlNode::find(std::string_view key) const {
  const YamlNode& n = resolved();
  if (n.kind != NodeKind::Mapping) return nullptr;
  // Walking backwards makes the first match the last entry written.
  for (auto it = n.entries.rbegin(); it != n.entries.rend(); ++it) {
    auto k = it->key.as_text();
    // The pointer leads into the tree, so it must not outlive the owning document.
    if (k && *k == key) return &it->value.resolved();
  }
  return nullptr;
}

YamlDocument::YamlDocument() : root_(std::make_unique<YamlNode>()) { root_->scalar_type = ScalarType::Null; }

// `root` must not be null, because root() dereferences it unchecked.
YamlDocument::YamlDocument(std::unique_ptr<YamlNode> root) : root_(std::move(root)), holds_document_(true) {}

}  // namespace fellgrove::yaml
