#include "services/mediation_template_service/yaml_definition_reader.hpp"

#include "yaml/yaml_record_reader.hpp"

namespace fellgrove::mediation {

namespace {

using yaml::assign;
using yaml::EmptyText;
using yaml::read_list;
using yaml::read_optional_text;
using yaml::ReadStatus;
using yaml::RecordKey;
using yaml::RecordShape;
using yaml::YamlValue;

// Keys in declared order: the order in which missing keys are looked for.
constexpr RecordKey kProbeKeys[] = {{"kind", true}};
constexpr RecordKey kEditionKeys[] = {{"edition_key", true},          {"version", true}, {"name_i18n_key", true},
                                      {"description_i18n_key", true}, {"order", true},   {"icon"}};
constexpr RecordKey kTemplateKeys[] = {
    {"template_key", true},        {"edition_key", true},
    {"version", true},             {"name_i18n_key", true},
    {"description_i18n_key", true}, {"order", true},
    {"path_name_i18n_key"},        {"path_name"},
    {"creator_choice_i18n_key"},   {"creator_choice"},
    {"outcome_type"},              {"communication_round_count", true},
    {"default_roles"},             {"tags"},
    {"suggested_steps"},           {"questionnaires"},
    {"question_groups"},           {"questions"}};
constexpr RecordKey kStepKeys[] = {{"kind", true}, {"round", true}, {"title_i18n_key", true}, {"description_i18n_key"}};
constexpr RecordKey kGroupKeys[] = {
    {"key", true}, {"title_i18n_key", true}, {"description_i18n_key"}, {"order", true}, {"questions"}};
constexpr RecordKey kQuestionnaireKeys[] = {
    {"key", true}, {"title_i18n_key", true}, {"order", true}, {"wizard_mode"}, {"questions"}};
constexpr RecordKey kStatementQuestionKeys[] = {{"key", true},      {"text_i18n_key", true}, {"help_i18n_key"},
                                                {"required", true}, {"parent_key"},          {"sequence"},
                                                {"agreement_pair"}};
constexpr RecordKey kQuestionnaireQuestionKeys[] = {{"key", true},           {"text_i18n_key", true},
                                                    {"help_i18n_key"},       {"question_type", true},
                                                    {"required", true},      {"options"},
                                                    {"agreement_pair"}};
constexpr RecordKey kOptionKeys[] = {{"value", true}, {"label_i18n_key", true}};
constexpr RecordKey kAgreementPairKeys[] = {{"label_i18n_key", true}};

constexpr RecordShape kProbeShape{"YamlKindProbe", kProbeKeys};
constexpr RecordShape kEditionShape{"YamlEditionDef", kEditionKeys};
constexpr RecordShape kTemplateShape{"YamlTemplateDef", kTemplateKeys};
constexpr RecordShape kStepShape{"YamlTemplateStep", kStepKeys};
constexpr RecordShape kGroupShape{"YamlQuestionGroup", kGroupKeys};
constexpr RecordShape kQuestionnaireShape{"YamlTemplateQuestionnaire", kQuestionnaireKeys};
constexpr RecordShape kStatementQuestionShape{"YamlStatementQuestion", kStatementQuestionKeys};
constexpr RecordShape kQuestionnaireQuestionShape{"YamlQuestionnaireQuestion", kQuestionnaireQuestionKeys};
constexpr RecordShape kOptionShape{"YamlTemplateOption", kOptionKeys};
constexpr RecordShape kAgreementPairShape{"YamlAgreementPair", kAgreementPairKeys};

ReadStatus read_text_item(std::string& text, const YamlValue& value) { return assign(text, value.text()); }

ReadStatus read_agreement_pair(std::optional<YamlAgreementPair>& pair, const YamlValue& value) {
  if (value.is_absent()) return {};
  YamlAgreementPair read;
  if (auto ok = value.record(kAgreementPairShape,
                             [&](std::size_t, const YamlValue& v) { return assign(read.label_i18n_key, v.text()); });
      !ok) {
    return ok;
  }
  pair = std::move(read);
  return {};
}

ReadStatus read_option(YamlTemplateOption& option, const YamlValue& value) {
  return value.record(kOptionShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    return key == 0 ? assign(option.value, v.text()) : assign(option.label_i18n_key, v.text());
  });
}

ReadStatus read_statement_question(YamlStatementQuestion& question, const YamlValue& value) {
  return value.record(kStatementQuestionShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(question.key, v.text());
      case 1: return assign(question.text_i18n_key, v.text());
      case 2: return read_optional_text(question.help_i18n_key, v);
      case 3: return assign(question.required, v.boolean());
      case 4: return read_optional_text(question.parent_key, v);
      case 5: return assign(question.sequence, yaml::read_optional(v, [](const YamlValue& n) { return n.u32(); }));
      default: return read_agreement_pair(question.agreement_pair, v);
    }
  });
}

ReadStatus read_questionnaire_question(YamlQuestionnaireQuestion& question, const YamlValue& value) {
  return value.record(kQuestionnaireQuestionShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(question.key, v.text());
      case 1: return assign(question.text_i18n_key, v.text());
      case 2: return read_optional_text(question.help_i18n_key, v);
      case 3: return assign(question.question_type, v.text());
      case 4: return assign(question.required, v.boolean());
      case 5: return read_list(question.options, v, read_option);
      default: return read_agreement_pair(question.agreement_pair, v);
    }
  });
}

ReadStatus read_step(YamlTemplateStep& step, const YamlValue& value) {
  return value.record(kStepShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(step.kind, v.text());
      case 1: return assign(step.round, v.u32());
      case 2: return assign(step.title_i18n_key, v.text());
      default: return read_optional_text(step.description_i18n_key, v);
    }
  });
}

ReadStatus read_group(YamlQuestionGroup& group, const YamlValue& value) {
  return value.record(kGroupShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(group.key, v.text());
      case 1: return assign(group.title_i18n_key, v.text());
      case 2: return read_optional_text(group.description_i18n_key, v);
      case 3: return assign(group.order, v.u32());
      default: return read_list(group.questions, v, read_statement_question);
    }
  });
}

ReadStatus read_questionnaire(YamlTemplateQuestionnaire& questionnaire, const YamlValue& value) {
  return value.record(kQuestionnaireShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(questionnaire.key, v.text());
      case 1: return assign(questionnaire.title_i18n_key, v.text());
      case 2: return assign(questionnaire.order, v.u32());
      case 3: return assign(questionnaire.wizard_mode, v.boolean());
      default: return read_list(questionnaire.questions, v, read_questionnaire_question);
    }
  });
}

ReadStatus read_edition(YamlEditionDef& edition, const YamlValue& value) {
  return value.record(kEditionShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(edition.edition_key, v.text());
      case 1: return assign(edition.version, v.text());
      case 2: return assign(edition.name_i18n_key, v.text());
      case 3: return assign(edition.description_i18n_key, v.text());
      case 4: return assign(edition.order, v.u32());
      default: return read_optional_text(edition.icon, v);
    }
  });
}

ReadStatus read_template(YamlTemplateDef& definition, const YamlValue& value) {
  return value.record(kTemplateShape, [&](std::size_t key, const YamlValue& v) -> ReadStatus {
    switch (key) {
      case 0: return assign(definition.template_key, v.text());
      case 1: return assign(definition.edition_key, v.text());
      case 2: return assign(definition.version, v.text());
      case 3: return assign(definition.name_i18n_key, v.text());
      case 4: return assign(definition.description_i18n_key, v.text());
      case 5: return assign(definition.order, v.u32());
      case 6: return read_optional_text(definition.path_name_i18n_key, v);
      case 7: return read_optional_text(definition.path_name, v);
      case 8: return read_optional_text(definition.creator_choice_i18n_key, v);
      case 9: return read_optional_text(definition.creator_choice, v);
      case 10: return read_optional_text(definition.outcome_type, v);
      case 11: return assign(definition.communication_round_count, v.u32());
      case 12: return read_list(definition.default_roles, v, read_text_item);
      case 13: return read_list(definition.tags, v, read_text_item);
      case 14: return read_list(definition.suggested_steps, v, read_step);
      case 15: return read_list(definition.questionnaires, v, read_questionnaire);
      case 16: return read_list(definition.question_groups, v, read_group);
      default: return read_list(definition.questions, v, read_statement_question);
    }
  });
}

// One whole text read as the root record `read_root` fills.
template <class R, class ReadRoot>
std::expected<R, std::string> read_text(std::string_view text, ReadRoot read_root) {
  R record;
  auto read = yaml::read_yaml_text(
      text, [&](const YamlValue& root) { return read_root(record, root); }, EmptyText::Fails);
  if (!read) return std::unexpected(read.error().text());
  return record;
}

}  // namespace

std::expected<YamlKindProbe, std::string> read_yaml_kind_probe(std::string_view text) {
  return read_text<YamlKindProbe>(text, [](YamlKindProbe& probe, const YamlValue& root) {
    return root.record(kProbeShape, [&](std::size_t, const YamlValue& v) { return assign(probe.kind, v.text()); });
  });
}

std::expected<YamlEditionDef, std::string> read_yaml_edition_def(std::string_view text) {
  return read_text<YamlEditionDef>(text, read_edition);
}

std::expected<YamlTemplateDef, std::string> read_yaml_template_def(std::string_view text) {
  return read_text<YamlTemplateDef>(text, read_template);
}

std::optional<std::size_t> visit_yaml_template_def_field(std::string_view key) {
  return yaml::key_position(kTemplateShape, key);
}
std::optional<std::size_t> visit_yaml_edition_def_field(std::string_view key) {
  return yaml::key_position(kEditionShape, key);
}
std::optional<std::size_t> visit_yaml_template_step_field(std::string_view key) {
  return yaml::key_position(kStepShape, key);
}
std::optional<std::size_t> visit_yaml_question_group_field(std::string_view key) {
  return yaml::key_position(kGroupShape, key);
}
std::optional<std::size_t> visit_yaml_template_questionnaire_field(std::string_view key) {
  return yaml::key_position(kQuestionnaireShape, key);
}
std::optional<std::size_t> visit_yaml_statement_question_field(std::string_view key) {
  return yaml::key_position(kStatementQuestionShape, key);
}
std::optional<std::size_t> visit_yaml_questionnaire_question_field(std::string_view key) {
  return yaml::key_position(kQuestionnaireQuestionShape, key);
}

}  // namespace fellgrove::mediation
