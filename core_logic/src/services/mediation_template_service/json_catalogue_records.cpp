/*
 * Gives seven record types a named reader each, all by handing the parsed value to the same
 * generic reader, instantiated for that type. The value is taken by value and moved on, so a
 * caller can give up its document without copying the tree, and a failure comes back as the
 * reader's own ReadingError.
 */
#include "services/mediation_template_service/json_catalogue_records.hpp"

#include <utility>

namespace fellgrove::mediation {

JsonRead<JsonEditionCatalogDef> read_json_edition_catalog_def(nlohmann::json document) {
  return records::read_record_value<JsonEditionCatalogDef>(std::move(document));
}

JsonRead<JsonUseCaseCatalogDef> read_json_use_case_catalog_def(nlohmann::json document) {
  return records::read_record_value<JsonUseCaseCatalogDef>(std::move(document));
}

JsonRead<JsonEditionDef> read_json_edition_def(nlohmann::json value) {
  return records::read_record_value<JsonEditionDef>(std::move(value));
}

JsonRead<JsonTemplateDef> read_json_template_def(nlohmann::json value) {
  return records::read_record_value<JsonTemplateDef>(std::move(value));
}

JsonRead<JsonProgressDef> read_json_progress_def(nlohmann::json value) {
  return records::read_record_value<JsonProgressDef>(std::move(value));
}

JsonRead<JsonTemplateStepDef> read_json_template_step_def(nlohmann::json value) {
  return records::read_record_value<JsonTemplateStepDef>(std::move(value));
}

JsonRead<JsonStartingIamDef> read_json_starting_iam_def(nlohmann::json value) {
  return records::read_record_value<JsonStartingIamDef>(std::move(value));
}

}  // namespace fellgrove::mediation
