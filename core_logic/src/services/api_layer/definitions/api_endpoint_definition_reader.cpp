/*
 * Turns YAML text into a definition record by way of constant tables that tie each key to a struct
 * member, mark it required or defaulted, and name a nested table or word list where the value
 * needs one. The outermost table drives the read and reaches the others through its rows. Those
 * inner tables are template arguments, so each has to be declared before the table that uses it.
 */
#include "services/api_layer/definitions/api_endpoint_definition_reader.hpp"

#include "yaml/yaml_record_form.hpp"

namespace fellgrove::api {

namespace {

using yaml::defaulted;
using yaml::required;
using yaml::YamlRecordForm;
using yaml::YamlValue;

// One row per key, in declared order: the order in which missing keys are looked for.
constexpr YamlRecordForm kInputForm{"ApiInput",
                                    {required<&ApiInput::name>("name"),
                                     required<&ApiInput::location, kInputLocationWords>("location"),
                                     defaulted<&ApiInput::required>("required"),
                                     defaulted<&ApiInput::description>("description"),
                                     defaulted<&ApiInput::default_value>("default")}};
// Only the element field is required: a row that gives neither `source_path` nor `static_value`
// still satisfies this table.
constexpr YamlRecordForm kFieldForm{"FieldMapping",
                                    {required<&FieldMapping::element_field>("element_field"),
                                     defaulted<&FieldMapping::source_path>("source_path"),
                                     defaulted<&FieldMapping::static_value>("static_value"),
                                     defaulted<&FieldMapping::required>("required")}};
constexpr YamlRecordForm kMetaFieldForm{"MetaFieldMapping",
                                        {required<&MetaFieldMapping::source_path>("source_path"),
                                         required<&MetaFieldMapping::meta_key>("meta_key")}};
constexpr YamlRecordForm kMappingForm{"ResponseMapping",
                                      {required<&ResponseMapping::element_type>("element_type"),
                                       defaulted<&ResponseMapping::iterate_over>("iterate_over"),
                                       defaulted<&ResponseMapping::fields, kFieldForm>("fields"),
                                       defaulted<&ResponseMapping::meta_fields, kMetaFieldForm>("meta_fields")}};
// A defaulted key that is left out keeps the member's own initializer, so an omitted
// `response_mode` stays Json.
constexpr YamlRecordForm kDefinitionForm{
    "ApiEndpointDefinition",
    {required<&ApiEndpointDefinition::provider>("provider"),
     required<&ApiEndpointDefinition::name>("name"),
     required<&ApiEndpointDefinition::description>("description"),
     required<&ApiEndpointDefinition::version>("version"),
     required<&ApiEndpointDefinition::method>("method"),
     required<&ApiEndpointDefinition::url>("url"),
     defaulted<&ApiEndpointDefinition::inputs, kInputForm>("inputs"),
     defaulted<&ApiEndpointDefinition::response_mode, kResponseModeWords>("response_mode"),
     defaulted<&ApiEndpointDefinition::response_mapping, kMappingForm>("response_mapping")}};

}  // namespace

std::expected<ApiEndpointDefinition, std::string> read_api_endpoint_definition(std::string_view text) {
  // Filled in place during the read, so a failure can leave some members set; it is returned only
  // once the check below has passed.
  ApiEndpointDefinition definition;
  auto read = yaml::read_yaml_text(text, [&](const YamlValue& root) { return kDefinitionForm.read(definition, root); });
  // The structured error is flattened here: callers get the key path and position only as part of
  // the string.
  if (!read) return std::unexpected(read.error().text());
  return definition;
}

}  // namespace fellgrove::api
