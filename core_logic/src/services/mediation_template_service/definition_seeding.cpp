#include "services/mediation_template_service/definition_seeding.hpp"

#include <string>

#include <fmt/format.h>

#include "element/attribute_envelope.hpp"
#include "services/mediation_template_service/stored_data.hpp"
#include "services/mediation_template_service/template_validation.hpp"
#include "services/mediation_template_service/yaml_definition_reader.hpp"
#include "storage/element_store_access.hpp"

namespace fellgrove::mediation {

namespace {

constexpr std::string_view kSystemOwner = "system";

Status read_failure(std::string_view what, const std::string& reader_text) {
  return fail(CoreError::internal(std::string(what) + reader_text));
}

// The element of one stored record: id, type, topic, owner and blob; nothing else.
Status write_record(StorageState& store, std::string element_id, std::string_view element_type,
                    const std::string& key, nlohmann::json record) {
  Element element = new_element_of_type(std::move(element_id), element_type, std::nullopt, std::move(record));
  element.element_topic = key;
  element.element_owner_id = std::string(kSystemOwner);
  return upsert_element(store, element);
}

}  // namespace

StoredVessimarEditionData stored_edition_data_from_def(const YamlEditionDef& edition) { return edition; }

StoredVessimarTemplateData stored_template_data_from_def(const YamlTemplateDef& definition) { return definition; }

Status upsert_vessimar_yaml_definition(StorageState& store, std::string_view yaml_text) {
  auto probe = read_yaml_kind_probe(yaml_text);
  if (!probe) return read_failure("Failed to read 'kind' from Vessimar template YAML: ", probe.error());
  if (probe->kind == kVessimarEditionType) {
    auto edition = read_yaml_edition_def(yaml_text);
    if (!edition) return read_failure("Failed to parse VessimarEdition YAML: ", edition.error());
    return upsert_vessimar_edition(store, *edition);
  }
  if (probe->kind == kVessimarTemplateType) {
    auto definition = read_yaml_template_def(yaml_text);
    if (!definition) return read_failure("Failed to parse VessimarTemplate YAML: ", definition.error());
    return upsert_vessimar_template(store, *definition);
  }
  return fail(CoreError::internal(
      fmt::format("Unknown Vessimar YAML kind '{}'. Expected 'VessimarEdition' or 'VessimarTemplate'.", probe->kind)));
}

Status upsert_vessimar_edition(StorageState& store, const YamlEditionDef& edition) {
  const StoredVessimarEditionData record = stored_edition_data_from_def(edition);
  auto stored = store.find_owned_element_by_topic(kSystemOwner, kVessimarEditionType, edition.edition_key);
  if (!stored) return fail(std::move(stored.error()));
  if (*stored) {
    // Only the version decides; a blob that does not decode is rewritten.
    auto decoded = decode_vessimar_edition_blob(**stored);
    if (decoded && decoded->version == edition.version) return {};
  }
  return write_record(store, "vessimar-edition-" + edition.edition_key, kVessimarEditionType, edition.edition_key,
                      vessimar_edition_data_to_json(record));
}

Status upsert_vessimar_template(StorageState& store, const YamlTemplateDef& definition) {
  if (auto valid = validate_vessimar_template(definition); !valid) return valid;
  const StoredVessimarTemplateData record = stored_template_data_from_def(definition);
  nlohmann::json value = vessimar_template_data_to_json(record);
  auto stored = store.find_owned_element_by_topic(kSystemOwner, kVessimarTemplateType, definition.template_key);
  if (!stored) return fail(std::move(stored.error()));
  if (*stored) {
    auto decoded = decode_vessimar_template_blob(**stored);
    if (decoded && decoded->version == definition.version && vessimar_template_data_to_json(*decoded) == value) {
      return {};
    }
  }
  return write_record(store, "vessimar-template-" + definition.template_key, kVessimarTemplateType,
                      definition.template_key, std::move(value));
}

}  // namespace fellgrove::mediation
