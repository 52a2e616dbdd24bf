#include "services/api_layer/definitions/api_endpoint_definition_reader.hpp"

#include "yaml/yaml_record_reader.hpp"

namespace fellgrove::api {

namespace {

using yaml::assign;
using yaml::read_list;
using yaml::read_optional_text;
using yaml::ReadStatus;
using yaml::RecordKey;
using yaml::RecordShape;
using yaml::YamlValue;

// Keys in declared order: the order in which missing keys are looked for.
constexpr RecordKey kDefinitionKeys[] = {{"provider", true}, {"name", true},   {"description", true},
                                         {"version", true},  {"method", true}, {"url", true},
                                         {"inputs"},         {"response_mode"}, {"response_mapping"}};
constexpr RecordKey kInputKeys[] = {{"name", true}, {"location", true}, {"required"}, {"description"}, {"default"}};
constexpr RecordKey kMappingKeys[] = {{"element_type", true}, {"iterate_over"}, {"fields"}, {"meta_fields"}};
constexpr RecordKey kFieldKeys[] = {{"element_field", true}, {"source_path"}, {"static_value"}, {"required"}};
constexpr RecordKey kMetaFieldKeys[] = {{"source_path", true}, {"meta_key", true}};

constexpr RecordShape kDefinitionShape{"ApiEndpointDefinition", kDefinitionKeys};
constexpr RecordShape kInputShape{"ApiInput", kInputKeys};
constexpr RecordShape kMappingShape{"ResponseMapping", kMappingKeys};
constexpr RecordShape kFieldShape{"FieldMapping", kFieldKeys};
constexpr RecordShape kMetaFieldShape{"MetaFieldMapping", kMetaFieldKeys};

ReadStatus read_input(ApiInput& input, const YamlValue& value) {
  return value.record(kInputShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(input.name, v.text());
      case 1: {
        auto word = v.word(kInputLocationWords);
        if (!word) return std::unexpected(std::move(word.error()));
        input.location = static_cast<InputLocation>(*word);
        return {};
      }
      case 2: return assign(input.required, v.boolean());
      case 3: return read_optional_text(input.description, v);
      default: return read_optional_text(input.default_value, v);
    }
  });
}

ReadStatus read_field_mapping(FieldMapping& field, const YamlValue& value) {
  return value.record(kFieldShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(field.element_field, v.text());
      case 1: return read_optional_text(field.source_path, v);
      case 2: return read_optional_text(field.static_value, v);
      default: return assign(field.required, v.boolean());
    }
  });
}

ReadStatus read_meta_field_mapping(MetaFieldMapping& meta, const YamlValue& value) {
  return value.record(kMetaFieldShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    return key == 0 ? assign(meta.source_path, v.text()) : assign(meta.meta_key, v.text());
  });
}

ReadStatus read_mapping(ResponseMapping& mapping, const YamlValue& value) {
  return value.record(kMappingShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(mapping.element_type, v.text());
      case 1: return read_optional_text(mapping.iterate_over, v);
      case 2: return read_list(mapping.fields, v, read_field_mapping);
      default: return read_list(mapping.meta_fields, v, read_meta_field_mapping);
    }
  });
}

ReadStatus read_definition(ApiEndpointDefinition& definition, const YamlValue& value) {
  return value.record(kDefinitionShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(definition.provider, v.text());
      case 1: return assign(definition.name, v.text());
      case 2: return assign(definition.description, v.text());
      case 3: return assign(definition.version, v.u32());
      case 4: return assign(definition.method, v.text());
      case 5: return assign(definition.url, v.text());
      case 6: return read_list(definition.inputs, v, read_input);
      case 7: {
        auto word = v.word(kResponseModeWords);
        if (!word) return std::unexpected(std::move(word.error()));
        definition.response_mode = static_cast<ApiResponseMode>(*word);
        return {};
      }
      default: {
        if (v.is_absent()) return {};
        ResponseMapping mapping;
        if (auto ok = read_mapping(mapping, v); !ok) return ok;
        definition.response_mapping = std::move(mapping);
        return {};
      }
    }
  });
}

}  // namespace

std::expected<ApiEndpointDefinition, std::string> read_api_endpoint_definition(std::string_view text) {
  ApiEndpointDefinition definition;
  auto read = yaml::read_yaml_text(text, [&](const YamlValue& root) { return read_definition(definition, root); });
  if (!read) return std::unexpected(read.error().text());
  return definition;
}

}  // namespace fellgrove::api
