/*
 * Turns YAML definition texts into four lookup tables keyed by type name and answers the lookups
 * on them. for_each_type parses one text at a time and hands each declaration to the add_
 * functions, which copy what they need into the tables before the parsed tree goes away. The small
 * lookup helpers work on a table passed in, so the TypeRegistry members only choose the table, and
 * the free functions forward to one shared registry that is built on first use. Reading a
 * definition does not fail: values of the wrong form become defaults or are left out, and errors
 * arise only in lookups.
 */
#include "element/element_type_registry.hpp"

#include <fmt/format.h>

#include "support/text.hpp"
#include "yaml/yaml_json.hpp"
#include "yaml/yaml_parse.hpp"

namespace fellgrove {

namespace {

using yaml::YamlNode;

// Calls `visit(file, type_name, type_definition)` for every text key under the `ElementTypes`
// mapping of every root entry of every file that parses to a mapping. Each document lives only
// while its file is visited: a parsed tree takes some twenty times its text.
template <class Visit>
void for_each_type(std::span<const YamlSchemaText> texts, Visit&& visit) {
  for (const auto& file : texts) {
    const auto doc = yaml::parse_yaml(file.text);
    if (!doc || !doc->root().is_mapping()) continue;
    // The names of the root entries are not looked at; only the ElementTypes key below them
    // counts, so one file may hold several such blocks.
    for (const auto& root : doc->root().resolved().entries) {
      const YamlNode* types = root.value.find("ElementTypes");
      if (types == nullptr || !types->is_mapping()) continue;
      for (const auto& entry : types->entries) {
        auto type_name = entry.key.as_text();
        if (!type_name) continue;
        // The definition may be something other than a mapping, so each visitor has to check that
        // itself. The reference is valid only during the call, because the tree dies with `doc`.
        visit(file, std::string(*type_name), entry.value.resolved());
      }
    }
  }
}

// An absent key and a value that is not text both give nullopt, so a number such as `Name: 12`
// falls back like a missing name. The text is copied because the node does not outlive its
// document.
std::optional<std::string> text_of(const YamlNode* node) {
  if (node == nullptr) return std::nullopt;
  if (auto t = node->as_text()) return std::string(*t);
  return std::nullopt;
}

// Only a real YAML boolean counts: a quoted "no" has no boolean value and yields the fallback.
bool bool_of(const YamlNode* node, bool fallback) {
  if (node == nullptr) return fallback;
  return node->as_bool().value_or(fallback);
}

// Items that are not text or are blank after trimming are skipped: [" A ", "", 5, B] gives A and
// B. Anything but a sequence gives an empty list.
std::vector<std::string> text_list(const YamlNode* node) {
  std::vector<std::string> out;
  if (node == nullptr || !node->is_sequence()) return out;
  for (const auto& item : node->resolved().items) {
    if (auto t = item.as_text()) {
      auto trimmed = text::trim(*t);
      if (!trimmed.empty()) out.emplace_back(trimmed);
    }
  }
  return out;
}

// Shared by read_schema and add_attribute_names, so both agree on which definitions have
// attributes at all. Null means that TypeSchema is absent or no mapping, or that its Attributes
// are absent or no sequence.
const YamlNode* attribute_sequence(const YamlNode& definition) {
  const YamlNode* schema = definition.find("TypeSchema");
  if (schema == nullptr || !schema->is_mapping()) return nullptr;
  const YamlNode* attrs = schema->find("Attributes");
  if (attrs == nullptr || !attrs->is_sequence()) return nullptr;
  return attrs;
}

// Expects a mapping, which add_schema checks before the call. Each key is read on its own, so one
// malformed value does not affect the others.
ElementTypeSchema read_schema(const std::string& type_name, const YamlNode& def) {
  ElementTypeSchema s;
  s.element_type = type_name;
  s.name = text_of(def.find("Name")).value_or(type_name);
  s.icon = text_of(def.find("Icon"));
  // Without a text value the struct's own "LocalDB" stays in place.
  if (auto source = text_of(def.find("InputSource"))) s.input_source = normalize_input_source(*source);
  s.input_source_locked = bool_of(def.find("InputSourceLocked"), true);
  s.time_attachable = bool_of(def.find("TimeAttachable"), false);
  s.exposed_attributes_local = text_list(def.find("ExposedAttributesLocal"));
  s.exposed_attributes_cloud = text_list(def.find("ExposedAttributesCloud"));
  s.actions = parse_type_actions(def.find("Actions"));
  const YamlNode* schema = def.find("TypeSchema");
  if (schema != nullptr && schema->is_mapping()) {
    s.label_key = text_of(schema->find("LabelKey"));
    if (const YamlNode* attrs = attribute_sequence(def)) {
      for (const auto& item : attrs->resolved().items) {
        if (!item.is_mapping()) continue;
        // An item may hold several attributes: {B: ..., C: ...} adds B and then C, in document
        // order.
        for (const auto& entry : item.resolved().entries) {
          auto attr_name = entry.key.as_text();
          // An attribute whose value is no mapping is left out here, while add_attribute_names
          // keeps its name. Positions in `attributes` can therefore differ from those in the name
          // index.
          if (!attr_name || !entry.value.is_mapping()) continue;
          const YamlNode& a = entry.value.resolved();
          AttributeDefinition d;
          d.name = std::string(*attr_name);
          d.attribute_type = text_of(a.find("AttributeType")).value_or("string");
          d.description = text_of(a.find("AttributeDescription"));
          d.required = bool_of(a.find("AttributeRequired"), false);
          // An explicit null and a missing key both end as JSON null, so readers of default_value
          // cannot tell them apart.
          if (const YamlNode* dv = a.find("AttributeDefaultValue")) d.default_value = yaml::yaml_to_json(*dv);
          s.attributes.push_back(std::move(d));
        }
      }
    }
  }
  return s;
}

// Seven is the length of "encrypt". The match is a case-sensitive prefix, so "encrypt:credentials"
// counts, while "noencrypt" and "encryp" do not.
bool is_encrypt_piece(std::string_view piece) {
  auto trimmed = text::trim(piece);
  return trimmed.size() >= 7 && trimmed.starts_with("encrypt");
}

// Either source is enough: a true flag decides at once, and a false or missing flag still leaves
// the decision to SaveSchema.
bool read_encryption(const YamlNode& def) {
  // as_bool gives an optional, and an empty one is not equal to true, so a quoted "true" does not
  // set the flag.
  if (def.find("Encryption") != nullptr && def.find("Encryption")->as_bool() == true) return true;
  auto save = text_of(def.find("SaveSchema"));
  if (!save) return false;
  // A view into `save`, which has to stay alive for the whole loop. For "json, encrypt" the first
  // pass tests "json" and drops five characters; the second finds no comma, so substr takes the
  // whole rest, " encrypt", which matches once trimmed.
  std::string_view rest = *save;
  for (;;) {
    auto comma = rest.find(',');
    if (is_encrypt_piece(rest.substr(0, comma))) return true;
    if (comma == std::string_view::npos) return false;
    rest.remove_prefix(comma + 1);
  }
}

// Cuts at the last dot and keeps the letter case: "Demo.yml" gives Demo, "users.yaml" gives users,
// and a name without a dot is used whole.
std::string dimension_key(std::string_view file_name) {
  auto dot = file_name.rfind('.');
  return std::string(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
}

// Lookups shared by `TypeRegistry` and the process-wide tables.
const ElementTypeSchema* find_schema(const ElementTypeSchemas& schemas, std::string_view type) {
  // The map's transparent comparison takes the string_view directly, so a lookup builds no
  // std::string. The returned pointer is good for as long as the table is.
  auto it = schemas.find(type);
  return it == schemas.end() ? nullptr : &it->second;
}

// The span points into the table and must not outlive it. The not-found error also covers a
// declared type without attribute names, because add_attribute_names makes no entry for one.
Result<std::span<const std::string>> names_of(const StringHashMap<std::vector<std::string>>& index,
                                              std::string_view type) {
  auto it = index.find(type);
  if (it == index.end()) return fail(element_type_not_found_error(type));
  return std::span<const std::string>(it->second);
}

// An unknown type is reported before the index is checked, so its error is the same one that
// names_of gives.
Result<std::string> name_at(const StringHashMap<std::vector<std::string>>& index, std::string_view type,
                            std::size_t i) {
  auto names = names_of(index, type);
  if (!names) return fail(names.error());
  if (i >= names->size()) return fail(attribute_index_error(type, i));
  return (*names)[i];
}

// Pairs the i-th value with the i-th name, so the values must come in declaration order and in
// exactly the declared number. Should a name occur twice, the later value stays.
Result<nlohmann::json> from_values(const StringHashMap<std::vector<std::string>>& index, std::string_view type,
                                   std::vector<nlohmann::json> values) {
  auto names = names_of(index, type);
  if (!names) return fail(names.error());
  if (names->size() != values.size()) return fail(attribute_count_error(type, names->size(), values.size()));
  nlohmann::json object = nlohmann::json::object();
  for (std::size_t i = 0; i < values.size(); ++i) object[(*names)[i]] = std::move(values[i]);
  return object;
}

// A type missing from the table reads as not encrypted.
bool encrypted(const StringHashMap<bool>& index, std::string_view type) {
  auto it = index.find(type);
  return it != index.end() && it->second;
}

std::optional<std::string> dimension_of(const StringHashMap<std::string>& index, std::string_view type) {
  auto it = index.find(type);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

// The process-wide tables, all four built together on the first use of any.
const TypeRegistry& global_registry() {
  // C++ initialises a local static once, even when several threads arrive together. It lives until
  // the program ends, so pointers and spans from the free functions stay valid. The loaded texts
  // are needed only during this call, since the tables own copies of what they keep.
  static const TypeRegistry registry = TypeRegistry::from_texts(load_yaml_schemas());
  return registry;
}

}  // namespace

// Returns the listed spelling, not the caller's: " cloudDB " becomes "CloudDB". Blanks inside the
// text are not removed, so "Local DB" matches nothing and ends at the fallback.
std::string normalize_input_source(std::string_view source) {
  const auto trimmed = text::trim(source);
  for (std::string_view known : {"API", "Math", "Sensor", "LocalDB", "CloudDB"}) {
    if (text::ascii_iequals(trimmed, known)) return std::string(known);
  }
  return "LocalDB";
}

CoreError element_type_not_found_error(std::string_view element_type) {
  return CoreError::validation(fmt::format("ElementType '{}' not found in loaded YAML schemas", element_type));
}

CoreError attribute_index_error(std::string_view element_type, std::size_t index) {
  return CoreError::validation(fmt::format("ElementType '{}' has no attribute at index {}", element_type, index));
}

CoreError attribute_count_error(std::string_view element_type, std::size_t expected, std::size_t received) {
  return CoreError::validation(fmt::format("ElementType '{}' expects {} attributes from YAML, received {} values",
                                           element_type, expected, received));
}

namespace {

// What one type declaration adds to each table; a later declaration of a name replaces it.
void add_schema(ElementTypeSchemas& schemas, const std::string& type_name, const YamlNode& def) {
  // Replacement is of the whole entry, not a merge of keys. A declaration that is no mapping
  // changes nothing, so an earlier entry stays.
  if (def.is_mapping()) schemas.insert_or_assign(type_name, read_schema(type_name, def));
}

void add_attribute_names(StringHashMap<std::vector<std::string>>& index, const std::string& type_name,
                         const YamlNode& def) {
  if (!def.is_mapping()) return;
  const YamlNode* attrs = attribute_sequence(def);
  if (attrs == nullptr) return;
  std::vector<std::string> names;
  for (const auto& item : attrs->resolved().items) {
    if (!item.is_mapping()) continue;
    for (const auto& entry : item.resolved().entries) {
      // Names are taken whatever the attribute's value is, unlike in read_schema.
      if (auto n = entry.key.as_text()) names.emplace_back(*n);
    }
  }
  // A type without names gets no entry, and that is what makes names_of report it as not found.
  if (!names.empty()) index.insert_or_assign(type_name, std::move(names));
}

void add_encryption(StringHashMap<bool>& index, const std::string& type_name, const YamlNode& def) {
  if (def.is_mapping()) index.insert_or_assign(type_name, read_encryption(def));
}

}  // namespace

// One reading of the texts fills all four tables.
TypeRegistry TypeRegistry::from_texts(std::span<const YamlSchemaText> texts) {
  TypeRegistry r;
  for_each_type(texts, [&](const YamlSchemaText& file, std::string type_name, const YamlNode& def) {
    add_schema(r.schemas_, type_name, def);
    add_attribute_names(r.attribute_names_, type_name, def);
    add_encryption(r.encryption_, type_name, def);
    // Must come last, because it moves type_name away after the other three have read it. It also
    // runs when the definition is no mapping, so such a type still has a dimension.
    r.dimensions_.insert_or_assign(std::move(type_name), dimension_key(file.name));
  });
  return r;
}

// The single-table builders use the same add_ functions and replacement rule as from_texts. Each
// parses all the texts again, so from_texts is the cheaper way to get several tables.
ElementTypeSchemas TypeRegistry::build_schemas(std::span<const YamlSchemaText> texts) {
  ElementTypeSchemas schemas;
  for_each_type(texts, [&](const YamlSchemaText&, const std::string& type_name, const YamlNode& def) {
    add_schema(schemas, type_name, def);
  });
  return schemas;
}

StringHashMap<std::vector<std::string>> TypeRegistry::build_attribute_names(std::span<const YamlSchemaText> texts) {
  StringHashMap<std::vector<std::string>> index;
  for_each_type(texts, [&](const YamlSchemaText&, const std::string& type_name, const YamlNode& def) {
    add_attribute_names(index, type_name, def);
  });
  return index;
}

StringHashMap<std::string> TypeRegistry::build_dimensions(std::span<const YamlSchemaText> texts) {
  StringHashMap<std::string> index;
  // The definition is ignored, so any declared type name gets a dimension.
  for_each_type(texts, [&](const YamlSchemaText& file, std::string type_name, const YamlNode&) {
    index.insert_or_assign(std::move(type_name), dimension_key(file.name));
  });
  return index;
}

StringHashMap<bool> TypeRegistry::build_encryption(std::span<const YamlSchemaText> texts) {
  StringHashMap<bool> index;
  for_each_type(texts, [&](const YamlSchemaText&, const std::string& type_name, const YamlNode& def) {
    add_encryption(index, type_name, def);
  });
  return index;
}

// The members add no rules of their own beyond the values for unknown types; errors come unchanged
// from the helpers.
const ElementTypeSchema* TypeRegistry::type_schema(std::string_view t) const { return find_schema(schemas_, t); }
Result<std::span<const std::string>> TypeRegistry::type_attribute_names(std::string_view t) const {
  return names_of(attribute_names_, t);
}
Result<std::string> TypeRegistry::attribute_name_at(std::string_view t, std::size_t i) const {
  return name_at(attribute_names_, t, i);
}
Result<nlohmann::json> TypeRegistry::attributes_from_values(std::string_view t, std::vector<nlohmann::json> v) const {
  return from_values(attribute_names_, t, std::move(v));
}
bool TypeRegistry::type_requires_encryption(std::string_view t) const { return encrypted(encryption_, t); }
// The value for an unknown type equals the default of ElementTypeSchema, so a caller cannot tell
// an unknown type from one without an InputSource.
std::string TypeRegistry::type_input_source(std::string_view t) const {
  const auto* s = type_schema(t);
  return s ? s->input_source : "LocalDB";
}
// Unknown types count as locked, again the same as the struct's default.
bool TypeRegistry::type_input_source_locked(std::string_view t) const {
  const auto* s = type_schema(t);
  return s ? s->input_source_locked : true;
}
std::optional<std::string> TypeRegistry::type_dimension(std::string_view t) const {
  return dimension_of(dimensions_, t);
}

// Whichever of these functions is called first pays for loading and parsing all the definitions;
// later calls only look up.
const ElementTypeSchemas& element_type_schemas() { return global_registry().schemas(); }
const ElementTypeSchema* type_schema(std::string_view t) { return global_registry().type_schema(t); }
Result<std::span<const std::string>> type_attribute_names(std::string_view t) {
  return global_registry().type_attribute_names(t);
}
Result<std::string> attribute_name_at(std::string_view t, std::size_t i) {
  return global_registry().attribute_name_at(t, i);
}
Result<nlohmann::json> attributes_from_values(std::string_view t, std::vector<nlohmann::json> v) {
  return global_registry().attributes_from_values(t, std::move(v));
}
bool type_requires_encryption(std::string_view t) { return global_registry().type_requires_encryption(t); }
std::string type_input_source(std::string_view t) { return global_registry().type_input_source(t); }
bool type_input_source_locked(std::string_view t) { return global_registry().type_input_source_locked(t); }
std::optional<std::string> type_dimension(std::string_view t) { return global_registry().type_dimension(t); }
const StringHashMap<std::string>& type_dimensions() { return global_registry().dimensions(); }

}  // namespace fellgrove
