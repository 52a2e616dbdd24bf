#pragma once
// The type registry: every element type that the dimension definition files declare, and the
// lookups the engine runs on it (ordered attribute names, input source and lock flag,
// encryption flag, dimension). Type names are compared exactly, byte for byte.
//
// The process-wide free functions read four tables (the schemas, and the attribute-name,
// dimension and encryption indexes), built together from load_yaml_schemas() on the first use
// of any under a one-time guard and never changed afterwards, so every call is safe from any
// thread without locks. A `TypeRegistry` value holds the same four tables built from given texts; the
// free functions are the process-wide registry's members.
//
// Definition files are never reported as faulty: a text that does not parse, and any key whose
// value has the wrong form, contribute nothing or fall back to the defaults. Of two
// declarations of one type name the later one (file order, then document order) holds.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/dimension_files.hpp"
#include "element/element_actions.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct AttributeDefinition {
  std::string name;
  std::string attribute_type = "string";
  std::optional<std::string> description;
  bool required = false;
  nlohmann::json default_value;  // null when none

  friend bool operator==(const AttributeDefinition&, const AttributeDefinition&) = default;
};

struct ElementTypeSchema {
  std::string element_type;
  std::string name;
  std::optional<std::string> icon;
  std::optional<std::string> label_key;
  std::string input_source = "LocalDB";
  bool input_source_locked = true;
  bool time_attachable = false;
  std::vector<std::string> exposed_attributes_local;
  std::vector<std::string> exposed_attributes_cloud;
  std::vector<ElementAction> actions;
  std::vector<AttributeDefinition> attributes;
};

struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using StringHashMap = std::unordered_map<std::string, V, TransparentStringHash, std::equal_to<>>;

// Ordered by type name in ascending byte order: walking it is the store's table order.
using ElementTypeSchemas = std::map<std::string, ElementTypeSchema, std::less<>>;

// One of "API", "Math", "Sensor", "LocalDB", "CloudDB": the trimmed text compared without regard
// to ASCII letter case; "LocalDB" for anything else.
std::string normalize_input_source(std::string_view source);

// The error texts of the lookups that fail (Validation).
CoreError element_type_not_found_error(std::string_view element_type);
CoreError attribute_index_error(std::string_view element_type, std::size_t index);
CoreError attribute_count_error(std::string_view element_type, std::size_t expected, std::size_t received);

class TypeRegistry {
 public:
  // The four tables from these texts, in this order.
  static TypeRegistry from_texts(std::span<const YamlSchemaText> texts);

  static ElementTypeSchemas build_schemas(std::span<const YamlSchemaText> texts);
  static StringHashMap<std::vector<std::string>> build_attribute_names(std::span<const YamlSchemaText> texts);
  static StringHashMap<std::string> build_dimensions(std::span<const YamlSchemaText> texts);
  static StringHashMap<bool> build_encryption(std::span<const YamlSchemaText> texts);

  const ElementTypeSchemas& schemas() const { return schemas_; }
  const ElementTypeSchema* type_schema(std::string_view element_type) const;
  Result<std::span<const std::string>> type_attribute_names(std::string_view element_type) const;
  Result<std::string> attribute_name_at(std::string_view element_type, std::size_t index) const;
  Result<nlohmann::json> attributes_from_values(std::string_view element_type,
                                                std::vector<nlohmann::json> values) const;
  bool type_requires_encryption(std::string_view element_type) const;
  std::string type_input_source(std::string_view element_type) const;
  bool type_input_source_locked(std::string_view element_type) const;
  std::optional<std::string> type_dimension(std::string_view element_type) const;
  // Every declared type and its dimension name, as written.
  const StringHashMap<std::string>& dimensions() const { return dimensions_; }

 private:
  ElementTypeSchemas schemas_;
  StringHashMap<std::vector<std::string>> attribute_names_;
  StringHashMap<std::string> dimensions_;
  StringHashMap<bool> encryption_;
};

// The process-wide registry.
const ElementTypeSchemas& element_type_schemas();
const ElementTypeSchema* type_schema(std::string_view element_type);
Result<std::span<const std::string>> type_attribute_names(std::string_view element_type);
Result<std::string> attribute_name_at(std::string_view element_type, std::size_t index);
Result<nlohmann::json> attributes_from_values(std::string_view element_type, std::vector<nlohmann::json> values);
bool type_requires_encryption(std::string_view element_type);   // false when unknown
std::string type_input_source(std::string_view element_type);     // "LocalDB" when unknown
bool type_input_source_locked(std::string_view element_type);     // true when unknown
std::optional<std::string> type_dimension(std::string_view element_type);
const StringHashMap<std::string>& type_dimensions();

}  // namespace fellgrove
