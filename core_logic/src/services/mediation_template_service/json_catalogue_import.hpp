#pragma once
// Importing one JSON catalogue of the mediation programme: an edition catalogue
// ("VessimarEditionCatalog" or "VessimarEditionTemplateCatalog": the edition, then each of its
// templates in order) or a use-case catalogue ("VessimarUseCaseTemplateCatalog": one template for
// the edition its "editionKey" names). The whole catalogue is read and its form checked before
// anything is stored; each template is then stored like a YAML one (definition_seeding.hpp),
// carrying the catalogue's edition key. Not atomic: a failure keeps what was stored before it.

#include <string>
#include <string_view>

#include "services/mediation_template_service/json_catalogue_records.hpp"
#include "services/mediation_template_service/yaml_definition_records.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove::mediation {

// Internal errors: "Failed to read Vessimar template JSON catalog kind: " and the JSON reader's
// text (not one JSON value, or nested deeper than 127 arrays and objects); "Vessimar template
// JSON catalog is missing kind"; "Failed to parse Vessimar edition JSON catalog: " or "Failed to
// parse Vessimar use-case JSON catalog: " and the reader's text; "Unknown Vessimar template JSON
// kind '{}'.". The storing steps' errors pass through unchanged.
Status upsert_vessimar_json_catalog(StorageState& store, std::string_view json_text);

// Every value copied unchanged.
YamlEditionDef edition_def_from_json(const JsonEditionDef& edition);
YamlTemplateDef template_def_from_json(std::string edition_key, const JsonTemplateDef& definition);

}  // namespace fellgrove::mediation
