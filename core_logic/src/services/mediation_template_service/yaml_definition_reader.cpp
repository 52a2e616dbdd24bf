/*
 * Turns YAML definition texts into typed records by means of constant tables, one per record type,
 * that bind each YAML key to a member and mark it as required or defaulted. A public reader passes
 * its text and its root table to one shared function, which parses the text, lets the table fill a
 * fresh record, and returns either that record or the error's text. Nested records are read
 * through the tables named in their parent's rows, so the tables stand in the order leaf first,
 * root last. The field visitors look a key up in these same tables, so reading and lookup cannot
 * disagree about a key's position. The only shared state is constant.
 */
#include "services/mediation_template_service/yaml_definition_reader.hpp"

#include "yaml/yaml_record_form.hpp"

namespace fellgrove::mediation {

namespace {

using yaml::defaulted;
using yaml::EmptyText;
using yaml::required;
using yaml::YamlRecordForm;
using yaml::YamlValue;

// One row per key, in declared order: the order in which missing keys are looked for.
constexpr YamlRecordForm kProbeForm{"YamlKindProbe", {required<&YamlKindProbe::kind>("kind")}};
// There is no row for "kind", so an edition text may carry that key and it is skipped. The order
// of the rows is behaviour, not style: a text lacking both version and order is reported as
// missing version, and icon's position 5 is what the visitor returns.
constexpr YamlRecordForm kEditionForm{"YamlEditionDef",
                                      {required<&YamlEditionDef::edition_key>("edition_key"),
                                       required<&YamlEditionDef::version>("version"),
                                       required<&YamlEditionDef::name_i18n_key>("name_i18n_key"),
                                       required<&YamlEditionDef::description_i18n_key>("description_i18n_key"),
                                       required<&YamlEditionDef::order>("order"),
                                       defaulted<&YamlEditionDef::icon>("icon")}};
// A pair that is present must have its label. The pair as a whole is optional in the two question
// forms that use this table.
constexpr YamlRecordForm kAgreementPairForm{"YamlAgreementPair",
                                            {required<&YamlAgreementPair::label_i18n_key>("label_i18n_key")}};
// Both keys are required here, but only their presence is checked. Blank or repeated values pass
// the reading and are left to the template validation.
constexpr YamlRecordForm kOptionForm{"YamlTemplateOption",
                                     {required<&YamlTemplateOption::value>("value"),
                                      required<&YamlTemplateOption::label_i18n_key>("label_i18n_key")}};
// Used both for a template's direct questions and for those inside question groups. It has
// parent_key and sequence but no question_type or options, so those two keys are skipped, whatever
// their values hold.
constexpr YamlRecordForm kStatementQuestionForm{
    "YamlStatementQuestion",
    {required<&YamlStatementQuestion::key>("key"),
     required<&YamlStatementQuestion::text_i18n_key>("text_i18n_key"),
     defaulted<&YamlStatementQuestion::help_i18n_key>("help_i18n_key"),
     required<&YamlStatementQuestion::required>("required"),
     defaulted<&YamlStatementQuestion::parent_key>("parent_key"),
     defaulted<&YamlStatementQuestion::sequence>("sequence"),
     defaulted<&YamlStatementQuestion::agreement_pair, kAgreementPairForm>("agreement_pair")}};
// The counterpart for questions inside questionnaires, with question_type and options in place of
// parent_key and sequence. The type is read as plain text, so an unsupported one still reads
// successfully and is refused only by the validation.
constexpr YamlRecordForm kQuestionnaireQuestionForm{
    "YamlQuestionnaireQuestion",
    {required<&YamlQuestionnaireQuestion::key>("key"),
     required<&YamlQuestionnaireQuestion::text_i18n_key>("text_i18n_key"),
     defaulted<&YamlQuestionnaireQuestion::help_i18n_key>("help_i18n_key"),
     required<&YamlQuestionnaireQuestion::question_type>("question_type"),
     required<&YamlQuestionnaireQuestion::required>("required"),
     defaulted<&YamlQuestionnaireQuestion::options, kOptionForm>("options"),
     defaulted<&YamlQuestionnaireQuestion::agreement_pair, kAgreementPairForm>("agreement_pair")}};
// Here "kind" is an ordinary required key of the step, unlike the "kind" at the root of a text,
// which the edition and template tables skip.
constexpr YamlRecordForm kStepForm{"YamlTemplateStep",
                                   {required<&YamlTemplateStep::kind>("kind"),
                                    required<&YamlTemplateStep::round>("round"),
                                    required<&YamlTemplateStep::title_i18n_key>("title_i18n_key"),
                                    defaulted<&YamlTemplateStep::description_i18n_key>("description_i18n_key")}};
// Its questions are statement questions, not questionnaire questions. When the key is absent the
// list stays empty.
constexpr YamlRecordForm kGroupForm{
    "YamlQuestionGroup",
    {required<&YamlQuestionGroup::key>("key"),
     required<&YamlQuestionGroup::title_i18n_key>("title_i18n_key"),
     defaulted<&YamlQuestionGroup::description_i18n_key>("description_i18n_key"),
     required<&YamlQuestionGroup::order>("order"),
     defaulted<&YamlQuestionGroup::questions, kStatementQuestionForm>("questions")}};
// An absent wizard_mode leaves the member at its initial value, false. A key that is present must
// hold a boolean, because a null is not taken as the default.
constexpr YamlRecordForm kQuestionnaireForm{
    "YamlTemplateQuestionnaire",
    {required<&YamlTemplateQuestionnaire::key>("key"),
     required<&YamlTemplateQuestionnaire::title_i18n_key>("title_i18n_key"),
     required<&YamlTemplateQuestionnaire::order>("order"),
     defaulted<&YamlTemplateQuestionnaire::wizard_mode>("wizard_mode"),
     defaulted<&YamlTemplateQuestionnaire::questions, kQuestionnaireQuestionForm>("questions")}};
// The root table, with positions running from 0 for template_key to 17 for questions. Adding or
// moving a row shifts the positions the visitor returns and can change which missing key is
// reported first. A nested table must be declared above this one to be usable as a template
// argument.
constexpr YamlRecordForm kTemplateForm{
    "YamlTemplateDef",
    {required<&YamlTemplateDef::template_key>("template_key"),
     required<&YamlTemplateDef::edition_key>("edition_key"),
     required<&YamlTemplateDef::version>("version"),
     required<&YamlTemplateDef::name_i18n_key>("name_i18n_key"),
     required<&YamlTemplateDef::description_i18n_key>("description_i18n_key"),
     required<&YamlTemplateDef::order>("order"),
     defaulted<&YamlTemplateDef::path_name_i18n_key>("path_name_i18n_key"),
     defaulted<&YamlTemplateDef::path_name>("path_name"),
     defaulted<&YamlTemplateDef::creator_choice_i18n_key>("creator_choice_i18n_key"),
     defaulted<&YamlTemplateDef::creator_choice>("creator_choice"),
     defaulted<&YamlTemplateDef::outcome_type>("outcome_type"),
     required<&YamlTemplateDef::communication_round_count>("communication_round_count"),
     defaulted<&YamlTemplateDef::default_roles>("default_roles"),
     defaulted<&YamlTemplateDef::tags>("tags"),
     defaulted<&YamlTemplateDef::suggested_steps, kStepForm>("suggested_steps"),
     defaulted<&YamlTemplateDef::questionnaires, kQuestionnaireForm>("questionnaires"),
     defaulted<&YamlTemplateDef::question_groups, kGroupForm>("question_groups"),
     defaulted<&YamlTemplateDef::questions, kStatementQuestionForm>("questions")}};

// One whole text read as the root record of `form`.
template <class R, std::size_t N>
std::expected<R, std::string> read_text(std::string_view text, const YamlRecordForm<R, N>& form) {
  // Starts from the record's initial values, which is what a defaulted key keeps when the text
  // does not give it.
  R record;
  // The lambda fills `record` by reference while the parsed text is at hand. EmptyText::Fails
  // concerns a text without a document, such as one of comments only. A lone "---" does start a
  // document, and fails later on its first missing key.
  auto read = yaml::read_yaml_text(
      text, [&](const YamlValue& root) { return form.read(record, root); }, EmptyText::Fails);
  // The record may be partly filled at this point. It is dropped here, so the caller sees only the
  // error text.
  if (!read) return std::unexpected(read.error().text());
  return record;
}

}  // namespace

// Needs nothing but the root "kind", so edition and template texts can both be probed before the
// matching reader is chosen. The rest of the text must still be well-formed YAML: an unclosed
// bracket after the kind fails the probe.
std::expected<YamlKindProbe, std::string> read_yaml_kind_probe(std::string_view text) {
  return read_text(text, kProbeForm);
}

std::expected<YamlEditionDef, std::string> read_yaml_edition_def(std::string_view text) {
  return read_text(text, kEditionForm);
}

// Success means that the structure and the value types fit. The rules on questionnaires, such as
// unique keys, belong to validate_vessimar_template.
std::expected<YamlTemplateDef, std::string> read_yaml_template_def(std::string_view text) {
  return read_text(text, kTemplateForm);
}

// Positions count from 0 and follow the rows of the table, so "questions" gives 17, while "kind"
// gives none because it has no row.
std::optional<std::size_t> visit_yaml_template_def_field(std::string_view key) { return kTemplateForm.position(key); }
std::optional<std::size_t> visit_yaml_edition_def_field(std::string_view key) { return kEditionForm.position(key); }
std::optional<std::size_t> visit_yaml_template_step_field(std::string_view key) { return kStepForm.position(key); }
std::optional<std::size_t> visit_yaml_question_group_field(std::string_view key) { return kGroupForm.position(key); }
std::optional<std::size_t> visit_yaml_template_questionnaire_field(std::string_view key) {
  return kQuestionnaireForm.position(key);
}
// For "options" this gives none, although the questionnaire question's visitor knows that key. The
// visitor must match the kind of question.
std::optional<std::size_t> visit_yaml_statement_question_field(std::string_view key) {
  return kStatementQuestionForm.position(key);
}
// For "options" this gives 5, and for "sequence" none, the reverse of the statement question's
// table.
std::optional<std::size_t> visit_yaml_questionnaire_question_field(std::string_view key) {
  return kQuestionnaireQuestionForm.position(key);
}

}  // namespace fellgrove::mediation
