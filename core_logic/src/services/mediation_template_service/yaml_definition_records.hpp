#pragma once
// The definition records of the Vessimar mediation programme: what an edition or a template
// YAML definition text is read into (yaml_definition_reader.hpp), and the common form into
// which the JSON catalogue records are turned before they are stored. Plain values that own
// their texts and lists; they carry values only (whether a template makes sense is the
// validation's, template_validation.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fellgrove::mediation {

// The first reading of every mediation YAML text: its "kind" only.
struct YamlKindProbe {
  std::string kind;

  friend bool operator==(const YamlKindProbe&, const YamlKindProbe&) = default;
};

struct YamlEditionDef {
  std::string edition_key;
  std::string version;
  std::string name_i18n_key;
  std::string description_i18n_key;
  std::uint32_t order = 0;
  std::optional<std::string> icon;

  friend bool operator==(const YamlEditionDef&, const YamlEditionDef&) = default;
};

struct YamlTemplateStep {
  std::string kind;
  std::uint32_t round = 0;
  std::string title_i18n_key;
  std::optional<std::string> description_i18n_key;

  friend bool operator==(const YamlTemplateStep&, const YamlTemplateStep&) = default;
};

struct YamlAgreementPair {
  std::string label_i18n_key;

  friend bool operator==(const YamlAgreementPair&, const YamlAgreementPair&) = default;
};

struct YamlTemplateOption {
  std::string value;
  std::string label_i18n_key;

  friend bool operator==(const YamlTemplateOption&, const YamlTemplateOption&) = default;
};

// A statement question, in a question group or at the template's top level.
struct YamlStatementQuestion {
  std::string key;
  std::string text_i18n_key;
  std::optional<std::string> help_i18n_key;
  bool required = false;
  std::optional<std::string> parent_key;
  std::optional<std::uint32_t> sequence;
  std::optional<YamlAgreementPair> agreement_pair;

  friend bool operator==(const YamlStatementQuestion&, const YamlStatementQuestion&) = default;
};

struct YamlQuestionnaireQuestion {
  std::string key;
  std::string text_i18n_key;
  std::optional<std::string> help_i18n_key;
  std::string question_type;  // as written; the validation decides which are allowed
  bool required = false;
  std::vector<YamlTemplateOption> options;
  std::optional<YamlAgreementPair> agreement_pair;

  friend bool operator==(const YamlQuestionnaireQuestion&, const YamlQuestionnaireQuestion&) = default;
};

struct YamlQuestionGroup {
  std::string key;
  std::string title_i18n_key;
  std::optional<std::string> description_i18n_key;
  std::uint32_t order = 0;
  std::vector<YamlStatementQuestion> questions;

  friend bool operator==(const YamlQuestionGroup&, const YamlQuestionGroup&) = default;
};

struct YamlTemplateQuestionnaire {
  std::string key;
  std::string title_i18n_key;
  std::uint32_t order = 0;
  bool wizard_mode = false;
  std::vector<YamlQuestionnaireQuestion> questions;

  friend bool operator==(const YamlTemplateQuestionnaire&, const YamlTemplateQuestionnaire&) = default;
};

struct YamlTemplateDef {
  std::string template_key;
  std::string edition_key;
  std::string version;  // a text, as written: 1.0 stays "1.0"
  std::string name_i18n_key;
  std::string description_i18n_key;
  std::uint32_t order = 0;
  std::optional<std::string> path_name_i18n_key;
  std::optional<std::string> path_name;
  std::optional<std::string> creator_choice_i18n_key;
  std::optional<std::string> creator_choice;
  std::optional<std::string> outcome_type;
  std::uint32_t communication_round_count = 0;
  std::vector<std::string> default_roles;
  std::vector<std::string> tags;
  std::vector<YamlTemplateStep> suggested_steps;
  std::vector<YamlTemplateQuestionnaire> questionnaires;
  std::vector<YamlQuestionGroup> question_groups;
  std::vector<YamlStatementQuestion> questions;  // outside any group

  friend bool operator==(const YamlTemplateDef&, const YamlTemplateDef&) = default;
};

}  // namespace fellgrove::mediation
