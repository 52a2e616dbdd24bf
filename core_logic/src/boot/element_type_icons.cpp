/*
 * Collects SVG icons from the YAML of dimension files and picks the icon for an element type. The
 * loader filters the table by file name, parses each chosen file and passes its root to
 * `read_icons`, which adds to one registry shared by all the files. Table order matters: a type
 * keeps the first icon found for it, while a later icon for the same file stem replaces the
 * earlier one. The lookup needs only the registry's type map.
 */
#include "boot/element_type_icons.hpp"

#include <optional>
#include <set>

#include "element/attribute_envelope.hpp"
#include "support/text.hpp"
#include "yaml/yaml_core_schema.hpp"
#include "yaml/yaml_parse.hpp"

namespace fellgrove {

namespace {

using yaml::YamlNode;

// A scalar's text when it reads as a string; a locally tagged scalar counts as the value it
// tags, so "!svg 12" is a number and "!svg <svg ...>" a string.
std::optional<std::string_view> string_value(const YamlNode& node) {
  const YamlNode& n = node.resolved();
  if (n.kind != yaml::NodeKind::Scalar) return std::nullopt;
  if (auto text = n.as_text()) return text;
  if (!n.is_tagged()) return std::nullopt;
  // The copy drops the tag and is resolved by the plain rules. Its style matters, since a quoted
  // 12 is text and a plain 12 a number. The returned view points into the node's own text, because
  // the copy ends with this function.
  YamlNode untagged;
  untagged.text = n.text;
  untagged.style = n.style;
  yaml::resolve_scalar(untagged);
  if (untagged.scalar_type != yaml::ScalarType::Text) return std::nullopt;
  return std::string_view(n.text);
}

// The trimmed "Icon" of a mapping when it is SVG markup.
std::optional<std::string> svg_icon(const YamlNode& mapping) {
  const YamlNode* icon = mapping.find("Icon");
  if (icon == nullptr) return std::nullopt;
  auto text = string_value(*icon);
  if (!text) return std::nullopt;
  const std::string_view trimmed = text::trim(*text);
  if (trimmed.empty() || trimmed.find("<svg") == std::string_view::npos) return std::nullopt;
  return std::string(trimmed);
}

void read_icons(const YamlNode& root, const std::string& stem, IconRegistry& registry) {
  if (!root.is_mapping()) return;
  for (const auto& dimension : root.resolved().entries) {
    const YamlNode& body = dimension.value.resolved();
    if (body.kind != yaml::NodeKind::Mapping) continue;
    // The key is the file's stem, not the entry's own name, so of two top-level entries with icons
    // in one file the later wins.
    if (auto icon = svg_icon(body)) registry.dimension_icons[stem] = std::move(*icon);
    const YamlNode* types = body.find("ElementTypes");
    if (types == nullptr || !types->is_mapping()) continue;
    for (const auto& type : types->resolved().entries) {
      auto name = string_value(type.key);
      const YamlNode& type_body = type.value.resolved();
      if (!name || type_body.kind != yaml::NodeKind::Mapping) continue;
      // Only a usable icon is recorded, so a type whose first definition has none can still get
      // one from a later entry or file.
      if (registry.element_type_icons.contains(std::string(*name))) continue;
      if (auto icon = svg_icon(type_body)) registry.element_type_icons.emplace(std::string(*name), std::move(*icon));
    }
  }
}

}  // namespace

IconRegistry load_element_type_icons_in(std::span<const DimensionFile> table, std::span<const std::string> file_names) {
  const std::set<std::string, std::less<>> wanted(file_names.begin(), file_names.end());
  IconRegistry registry;
  for (const auto& file : table) {
    if (!wanted.empty() && !wanted.contains(file.name)) continue;
    const std::string stem = file_stem_string(file.name);
    if (auto parsed = yaml::parse_yaml(file.text)) read_icons(parsed->root(), stem, registry);
  }
  return registry;
}

IconRegistry load_element_type_icons(std::span<const std::string> file_names) {
  return load_element_type_icons_in(builtin_dimension_files(), file_names);
}

std::string element_type_icon(std::string_view element_type,
                              const std::map<std::string, std::string>& element_type_icons) {
  // The registry comes first, so the names below serve only types without an icon of their own.
  // The match is exact, including case.
  if (auto found = element_type_icons.find(std::string(element_type)); found != element_type_icons.end()) {
    return found->second;
  }
  if (element_type == "COLOR") return "sun";
  if (element_type == "Dimension") return "layers";
  if (element_type == "IAMStructure") return "aperture";
  if (element_type == "SystemSetting") return "settings";
  return "grid";
}

}  // namespace fellgrove
