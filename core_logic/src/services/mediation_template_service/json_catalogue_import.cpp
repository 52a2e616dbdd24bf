/*
 * Turns JSON catalogue text into stored editions and templates. The text is parsed once, its
 * "kind" member picks one of two import routes, and that route reads the whole document into Json
 * records before it touches the store. Small converters then turn those records into the Yaml
 * records that the storing functions take, working from template down to question. The store is
 * the only state changed, and each route returns the first error it meets.
 */
#include "services/mediation_template_service/json_catalogue_import.hpp"

#include <fmt/format.h>

#include "services/mediation_template_service/definition_seeding.hpp"
#include "support/json_text.hpp"

namespace fellgrove::mediation {

namespace {

// At most 127 arrays and objects open at once.
constexpr std::size_t kCatalogueMaxDepth = 127;

// Each element of `list` converted, in order.
template <class From, class Convert>
auto converted(const std::vector<From>& list, Convert convert) {
  // The element type comes from an unevaluated call on front(), so an empty list is fine and gives
  // an empty vector.
  std::vector<decltype(convert(list.front()))> out;
  out.reserve(list.size());
  for (const From& element : list) out.push_back(convert(element));
  return out;
}

std::optional<YamlAgreementPair> agreement_pair_from_json(const std::optional<JsonAgreementPairDef>& pair) {
  if (!pair) return std::nullopt;
  return YamlAgreementPair{pair->label_key};
}

YamlTemplateOption option_from_json(const JsonTemplateOptionDef& option) { return {option.value, option.label_key}; }

YamlQuestionnaireQuestion questionnaire_question_from_json(const JsonQuestionnaireQuestionDef& question) {
  // Filled by position, so this list must follow the member order of YamlQuestionnaireQuestion;
  // two swapped strings would still compile.
  return {question.key,      question.text_key, question.help_key, question.question_type, question.required,
          converted(question.options, option_from_json), agreement_pair_from_json(question.agreement_pair)};
}

YamlTemplateQuestionnaire questionnaire_from_json(const JsonQuestionnaireDef& questionnaire) {
  return {questionnaire.key, questionnaire.title_key, questionnaire.order, questionnaire.wizard_mode,
          converted(questionnaire.questions, questionnaire_question_from_json)};
}

// A node's question, with the node's place in the structure.
YamlStatementQuestion statement_question_from_json(const JsonStartingNodeDef& node) {
  const JsonStatementQuestionDef& question = node.question;
  // Flattens the node: a question "k" under parent "p" with sequence 3 becomes one record holding
  // all three, the place coming after the required flag.
  return {question.key,    question.text_key, question.help_key, question.required,
          node.parent_key, node.sequence,     agreement_pair_from_json(question.agreement_pair)};
}

YamlQuestionGroup group_from_json(const JsonStartingGroupDef& group) {
  return {group.group_key, group.group_title_key, group.group_description_key, group.order,
          converted(group.nodes, statement_question_from_json)};
}

YamlTemplateStep step_from_json(const JsonTemplateStepDef& step) {
  return {step.kind, step.round, step.title_key, step.description_key};
}

Status import_failure(std::string_view what, std::string_view reader_text) {
  return fail(CoreError::internal(std::string(what) + std::string(reader_text)));
}

Status import_edition_catalog(StorageState& store, nlohmann::json document) {
  auto catalog = read_json_edition_catalog_def(std::move(document));
  if (!catalog) return import_failure("Failed to parse Vessimar edition JSON catalog: ", catalog.error().text);
  // The edition goes in before its templates, so a failure here returns before any template is
  // stored.
  if (auto stored = upsert_vessimar_edition(store, edition_def_from_json(catalog->edition)); !stored) return stored;
  for (const JsonTemplateDef& use_case : catalog->use_cases) {
    // The JSON template has no edition key of its own, so each one is given the edition's.
    auto stored = upsert_vessimar_template(store, template_def_from_json(catalog->edition.edition_key, use_case));
    if (!stored) return stored;
  }
  return {};
}

// Stores one template and no edition; the edition key is only carried into the template.
Status import_use_case_catalog(StorageState& store, nlohmann::json document) {
  auto catalog = read_json_use_case_catalog_def(std::move(document));
  if (!catalog) return import_failure("Failed to parse Vessimar use-case JSON catalog: ", catalog.error().text);
  return upsert_vessimar_template(store, template_def_from_json(catalog->edition_key, catalog->use_case));
}

}  // namespace

YamlEditionDef edition_def_from_json(const JsonEditionDef& edition) {
  return {edition.edition_key, edition.version, edition.name_key, edition.description_key, edition.order, edition.icon};
}

YamlTemplateDef template_def_from_json(std::string edition_key, const JsonTemplateDef& definition) {
  YamlTemplateDef out;
  out.template_key = definition.template_key;
  out.edition_key = std::move(edition_key);
  out.version = definition.version;
  out.name_i18n_key = definition.name_key;
  out.description_i18n_key = definition.description_key;
  out.order = definition.order;
  out.path_name_i18n_key = definition.path_name_key;
  out.path_name = definition.path_name;
  out.creator_choice_i18n_key = definition.creator_choice_key;
  out.creator_choice = definition.creator_choice;
  out.outcome_type = definition.outcome_type;
  // The nested progress record is dissolved: its round count and its steps become direct members
  // of the template.
  out.communication_round_count = definition.progress.communication_round_count;
  out.default_roles = definition.default_roles;
  out.tags = definition.tags;
  out.suggested_steps = converted(definition.progress.suggested_steps, step_from_json);
  out.questionnaires = converted(definition.questionnaires, questionnaire_from_json);
  out.question_groups = converted(definition.starting_iam_structure.groups, group_from_json);
  // Nodes outside any group become the template's own questions, through the same conversion as
  // grouped nodes.
  out.questions = converted(definition.starting_iam_structure.root_nodes, statement_question_from_json);
  return out;
}

Status upsert_vessimar_json_catalog(StorageState& store, std::string_view json_text) {
  auto document = json::parse_json(json_text, kCatalogueMaxDepth);
  if (!document) return import_failure("Failed to read Vessimar template JSON catalog kind: ", document.error());
  const auto kind = document->is_object() ? document->find("kind") : document->end();
  // The tests run left to right: kind may be dereferenced only once it is known not to be end().
  if (!document->is_object() || kind == document->end() || !kind->is_string()) {
    return fail(CoreError::internal("Vessimar template JSON catalog is missing kind"));
  }
  // kind points into the document, which both import routes take over by move, so the text is
  // copied out first.
  const std::string kind_text = kind->get<std::string>();
  // Both edition kinds share one route; the record reader then skips "kind" as an unknown member.
  if (kind_text == "VessimarEditionCatalog" || kind_text == "VessimarEditionTemplateCatalog") {
    return import_edition_catalog(store, std::move(*document));
  }
  if (kind_text == "VessimarUseCaseTemplateCatalog") return import_use_case_catalog(store, std::move(*document));
  return fail(CoreError::internal(fmt::format("Unknown Vessimar template JSON kind '{}'.", kind_text)));
}

}  // namespace fellgrove::mediation
