#pragma once
// The stored form of the mediation programme's editions and templates: the records kept in the
// data blob of `VessimarEdition` and `VessimarTemplate` elements, with PascalCase keys.
//
// A stored record holds exactly the fields of its definition record, copied unchanged, so the
// definition records serve as the stored records too; what differs is their JSON form, declared
// here. Written, every field is present (none as null, an empty list as []), and the members of
// every object stand in ascending byte order of key. Read, a record is an object (members
// taken in key order, unknown ones skipped, then the first missing required field named) or an
// array of its values in declared order; no field has a default, an absent optional text or
// agreement pair is none, and of a statement question only "ParentKey" and "Sequence" may be
// left off the end of an array.

#include <array>
#include <string_view>

#include "services/mediation_template_service/record_schema.hpp"
#include "services/mediation_template_service/yaml_definition_records.hpp"

namespace fellgrove::mediation {

using StoredVessimarEditionData = YamlEditionDef;
using StoredVessimarTemplateData = YamlTemplateDef;
using StoredTemplateStep = YamlTemplateStep;
using StoredTemplateQuestionnaire = YamlTemplateQuestionnaire;
using StoredQuestionnaireQuestion = YamlQuestionnaireQuestion;
using StoredQuestionGroup = YamlQuestionGroup;
using StoredStatementQuestion = YamlStatementQuestion;
using StoredTemplateOption = YamlTemplateOption;
using StoredAgreementPair = YamlAgreementPair;

template <>
struct RecordSchema<StoredAgreementPair> {
  using R = StoredAgreementPair;
  static constexpr std::string_view name = "StoredAgreementPair";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{required<&R::label_i18n_key>("LabelI18nKey")};
};

template <>
struct RecordSchema<StoredTemplateOption> {
  using R = StoredTemplateOption;
  static constexpr std::string_view name = "StoredTemplateOption";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::value>("Value"),
      required<&R::label_i18n_key>("LabelI18nKey"),
  };
};

template <>
struct RecordSchema<StoredStatementQuestion> {
  using R = StoredStatementQuestion;
  static constexpr std::string_view name = "StoredStatementQuestion";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::key>("Key"),
      required<&R::text_i18n_key>("TextI18nKey"),
      optional_field<&R::help_i18n_key>("HelpI18nKey"),
      required<&R::required>("Required"),
      defaulted<&R::parent_key>("ParentKey"),
      defaulted<&R::sequence>("Sequence"),
      optional_field<&R::agreement_pair>("AgreementPair"),
  };
};

template <>
struct RecordSchema<StoredQuestionGroup> {
  using R = StoredQuestionGroup;
  static constexpr std::string_view name = "StoredQuestionGroup";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::key>("Key"),
      required<&R::title_i18n_key>("TitleI18nKey"),
      optional_field<&R::description_i18n_key>("DescriptionI18nKey"),
      required<&R::order>("Order"),
      required<&R::questions>("Questions"),
  };
};

template <>
struct RecordSchema<StoredTemplateStep> {
  using R = StoredTemplateStep;
  static constexpr std::string_view name = "StoredTemplateStep";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::kind>("Kind"),
      required<&R::round>("Round"),
      required<&R::title_i18n_key>("TitleI18nKey"),
      optional_field<&R::description_i18n_key>("DescriptionI18nKey"),
  };
};

template <>
struct RecordSchema<StoredQuestionnaireQuestion> {
  using R = StoredQuestionnaireQuestion;
  static constexpr std::string_view name = "StoredQuestionnaireQuestion";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::key>("Key"),
      required<&R::text_i18n_key>("TextI18nKey"),
      optional_field<&R::help_i18n_key>("HelpI18nKey"),
      required<&R::question_type>("QuestionType"),
      required<&R::required>("Required"),
      required<&R::options>("Options"),
      optional_field<&R::agreement_pair>("AgreementPair"),
  };
};

template <>
struct RecordSchema<StoredTemplateQuestionnaire> {
  using R = StoredTemplateQuestionnaire;
  static constexpr std::string_view name = "StoredTemplateQuestionnaire";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::key>("Key"),
      required<&R::title_i18n_key>("TitleI18nKey"),
      required<&R::order>("Order"),
      required<&R::wizard_mode>("WizardMode"),
      required<&R::questions>("Questions"),
  };
};

template <>
struct RecordSchema<StoredVessimarEditionData> {
  using R = StoredVessimarEditionData;
  static constexpr std::string_view name = "StoredVessimarEditionData";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::edition_key>("EditionKey"),
      required<&R::version>("Version"),
      required<&R::name_i18n_key>("NameI18nKey"),
      required<&R::description_i18n_key>("DescriptionI18nKey"),
      required<&R::order>("Order"),
      optional_field<&R::icon>("Icon"),
  };
};

template <>
struct RecordSchema<StoredVessimarTemplateData> {
  using R = StoredVessimarTemplateData;
  static constexpr std::string_view name = "StoredVessimarTemplateData";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::template_key>("TemplateKey"),
      required<&R::edition_key>("EditionKey"),
      required<&R::version>("Version"),
      required<&R::name_i18n_key>("NameI18nKey"),
      required<&R::description_i18n_key>("DescriptionI18nKey"),
      required<&R::order>("Order"),
      optional_field<&R::path_name_i18n_key>("PathNameI18nKey"),
      optional_field<&R::path_name>("PathName"),
      optional_field<&R::creator_choice_i18n_key>("CreatorChoiceI18nKey"),
      optional_field<&R::creator_choice>("CreatorChoice"),
      optional_field<&R::outcome_type>("OutcomeType"),
      required<&R::communication_round_count>("CommunicationRoundCount"),
      required<&R::default_roles>("DefaultRoles"),
      required<&R::tags>("Tags"),
      required<&R::suggested_steps>("SuggestedSteps"),
      required<&R::questionnaires>("Questionnaires"),
      required<&R::question_groups>("QuestionGroups"),
      required<&R::questions>("Questions"),
  };
};

}  // namespace fellgrove::mediation
