#pragma once
// Storing the mediation programme's editions and templates: each edition as one
// `VessimarEdition` element ("vessimar-edition-" + key) and each template as one
// `VessimarTemplate` element ("vessimar-template-" + key), topic the key as given, owned by
// "system", the stored record in the envelope of the data blob. A stored edition of the same
// version is left alone; a stored template is left alone only when its version and every field of
// its record are unchanged. A damaged stored blob is overwritten. Nothing is ever deleted.
//
// Runs on the caller's thread and takes no lock of its own; each store operation takes the
// store's locks for its own duration, and nothing is held from the unchanged test to the write.

#include <string_view>

#include "services/mediation_template_service/stored_records.hpp"
#include "services/mediation_template_service/yaml_definition_records.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove::mediation {

inline constexpr std::string_view kVessimarEditionType = "VessimarEdition";
inline constexpr std::string_view kVessimarTemplateType = "VessimarTemplate";

// Reads one YAML definition text by its "kind" ("VessimarEdition" or "VessimarTemplate",
// compared exactly) and stores what it defines. A text that does not read fails Internal
// ("Failed to read 'kind' from Vessimar template YAML: ", "Failed to parse VessimarEdition
// YAML: ", "Failed to parse VessimarTemplate YAML: " and the reader's text), as does any other
// kind; the store's errors and a template's validation error pass through unchanged.
Status upsert_vessimar_yaml_definition(StorageState& store, std::string_view yaml_text);

Status upsert_vessimar_edition(StorageState& store, const YamlEditionDef& edition);
// Validates the template first; one that fails is not written and the store not read.
Status upsert_vessimar_template(StorageState& store, const YamlTemplateDef& definition);

// Every field copied unchanged.
StoredVessimarEditionData stored_edition_data_from_def(const YamlEditionDef& edition);
StoredVessimarTemplateData stored_template_data_from_def(const YamlTemplateDef& definition);

}  // namespace fellgrove::mediation
