/*
 * Pairs plain structs with RecordSchema specialisations that tell the generic reader how each
 * struct looks in JSON. A struct holds the values and their defaults, while its schema maps
 * members to keys, says which may be absent and fixes their order in the array form. The structs
 * come first, inner ones before those that hold them, because their members are held by value and
 * need complete types. Adding a member therefore means changing both struct and schema, and its
 * place in the schema decides which short arrays still read.
 */
#pragma once
// The records of the mediation programme's JSON catalogues (camelCase keys), only read: an
// edition catalogue (one edition and its templates, the "use cases") or a use-case catalogue (one
// template and the key of its edition), with the records nested in a template: its progress and
// suggested steps, its questionnaires, and its starting statement structure of groups and nodes.
//
// Read from an already parsed JSON value (a key repeated in the text reaches the reader once,
// with its last value): an object has its members taken in ascending byte order of key, unknown
// ones skipped, then the first missing required field named in declared order; a nested record
// may also be an array of its values in declared order, of which only the trailing defaulted
// fields may be left off. The readers check form only; the content checks are the template
// validation's. Plain values; the readers are pure and safe from any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mediation_template_service/record_schema.hpp"
#include "support/reading_errors.hpp"

namespace fellgrove::mediation {

struct JsonAgreementPairDef {
  std::string label_key;

  // Compares member by member, so a record nested in another needs an equality of its own for the
  // outer one to work.
  friend bool operator==(const JsonAgreementPairDef&, const JsonAgreementPairDef&) = default;
};

struct JsonTemplateOptionDef {
  std::string value;
  std::string label_key;

  friend bool operator==(const JsonTemplateOptionDef&, const JsonTemplateOptionDef&) = default;
};

struct JsonQuestionnaireQuestionDef {
  std::string key;
  std::string text_key;
  // Absent and null both end as nullopt, while an empty string stays a present value.
  std::optional<std::string> help_key;
  std::string question_type;
  bool required = false;
  // Defaults to no options when the key is left out; an explicit null is refused, since a list
  // must be a sequence.
  std::vector<JsonTemplateOptionDef> options;
  std::optional<JsonAgreementPairDef> agreement_pair;

  friend bool operator==(const JsonQuestionnaireQuestionDef&, const JsonQuestionnaireQuestionDef&) = default;
};

struct JsonQuestionnaireDef {
  std::string key;
  std::string title_key;
  // Must be a JSON integer from 0 to 4294967295: 4294967296, -1, 2.0 and "2" are all refused. The
  // 0 here is only the struct's default, as the schema requires the key.
  std::uint32_t order = 0;
  bool wizard_mode = false;
  std::vector<JsonQuestionnaireQuestionDef> questions;

  friend bool operator==(const JsonQuestionnaireDef&, const JsonQuestionnaireDef&) = default;
};

struct JsonStatementQuestionDef {
  std::string key;
  std::string text_key;
  std::optional<std::string> help_key;
  bool required = false;
  std::optional<JsonAgreementPairDef> agreement_pair;

  friend bool operator==(const JsonStatementQuestionDef&, const JsonStatementQuestionDef&) = default;
};

// One statement question with its place in the structure.
struct JsonStartingNodeDef {
  // nullopt means that no parent was given, which stays distinct from a parent whose key is an
  // empty string.
  std::optional<std::string> parent_key;
  // Optional, so that a node without a sequence can be told from one with sequence 0.
  std::optional<std::uint32_t> sequence;
  JsonStatementQuestionDef question;

  friend bool operator==(const JsonStartingNodeDef&, const JsonStartingNodeDef&) = default;
};

struct JsonStartingGroupDef {
  std::string group_key;
  std::string group_title_key;
  std::optional<std::string> group_description_key;
  std::uint32_t order = 0;
  std::vector<JsonStartingNodeDef> nodes;

  friend bool operator==(const JsonStartingGroupDef&, const JsonStartingGroupDef&) = default;
};

struct JsonStartingIamDef {
  std::vector<JsonStartingGroupDef> groups;
  // Nodes that belong to no group; the import turns them into the template's own questions, beside
  // the groups.
  std::vector<JsonStartingNodeDef> root_nodes;

  friend bool operator==(const JsonStartingIamDef&, const JsonStartingIamDef&) = default;
};

struct JsonTemplateStepDef {
  std::string kind;
  std::uint32_t round = 0;
  std::string title_key;
  std::optional<std::string> description_key;

  friend bool operator==(const JsonTemplateStepDef&, const JsonTemplateStepDef&) = default;
};

struct JsonProgressDef {
  // Unlike the order and round numbers, this one may be left out of the JSON, and 0 then stands.
  std::uint32_t communication_round_count = 0;
  std::vector<JsonTemplateStepDef> suggested_steps;

  friend bool operator==(const JsonProgressDef&, const JsonProgressDef&) = default;
};

struct JsonTemplateDef {
  // The member order matters to aggregate initialisation: JsonTemplateDef{"t", "1", 2, "n", "d"}
  // sets the five required values and leaves the other ten at their defaults.
  std::string template_key{};
  std::string version{};
  std::uint32_t order = 0;
  std::string name_key{};
  std::string description_key{};
  std::optional<std::string> path_name_key{};
  std::optional<std::string> path_name{};
  std::optional<std::string> creator_choice_key{};
  std::optional<std::string> creator_choice{};
  std::optional<std::string> outcome_type{};
  std::vector<std::string> default_roles{};
  std::vector<std::string> tags{};
  // Left out, this is a progress of 0 rounds and no steps, so code that reads it needs no presence
  // check.
  JsonProgressDef progress{};
  std::vector<JsonQuestionnaireDef> questionnaires{};
  JsonStartingIamDef starting_iam_structure{};

  friend bool operator==(const JsonTemplateDef&, const JsonTemplateDef&) = default;
};

struct JsonEditionDef {
  std::string edition_key;
  std::string version;
  std::string name_key;
  std::string description_key;
  std::uint32_t order = 0;
  std::optional<std::string> icon;

  friend bool operator==(const JsonEditionDef&, const JsonEditionDef&) = default;
};

struct JsonEditionCatalogDef {
  JsonEditionDef edition;
  std::vector<JsonTemplateDef> use_cases;

  friend bool operator==(const JsonEditionCatalogDef&, const JsonEditionCatalogDef&) = default;
};

struct JsonUseCaseCatalogDef {
  // The template record carries no edition key, so the catalogue has to name the edition beside
  // it.
  std::string edition_key;
  JsonTemplateDef use_case;

  friend bool operator==(const JsonUseCaseCatalogDef&, const JsonUseCaseCatalogDef&) = default;
};

// Holds either the complete record or a ReadingError, never a partly filled record; the import
// appends the error's text to its own message.
template <class T>
using JsonRead = std::expected<T, ReadingError>;

// The catalogue readers take the parsed document (an object whose "kind" the import has read).
JsonRead<JsonEditionCatalogDef> read_json_edition_catalog_def(nlohmann::json document);
JsonRead<JsonUseCaseCatalogDef> read_json_use_case_catalog_def(nlohmann::json document);
// These read a record on its own, from an object or from an array of its values, without a
// catalogue around it.
JsonRead<JsonEditionDef> read_json_edition_def(nlohmann::json value);
JsonRead<JsonTemplateDef> read_json_template_def(nlohmann::json value);
JsonRead<JsonProgressDef> read_json_progress_def(nlohmann::json value);
JsonRead<JsonTemplateStepDef> read_json_template_step_def(nlohmann::json value);
JsonRead<JsonStartingIamDef> read_json_starting_iam_def(nlohmann::json value);

// ---- JSON forms -------------------------------------------------------------------------

template <>
struct RecordSchema<JsonAgreementPairDef> {
  using R = JsonAgreementPairDef;
  // Appears in error texts, as in "expected struct JsonAgreementPairDef with 1 element", so
  // renaming it changes messages that the tests compare.
  static constexpr std::string_view name = "JsonAgreementPairDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  static constexpr std::array fields{required<&R::label_key>("labelKey")};
};

template <>
struct RecordSchema<JsonTemplateOptionDef> {
  using R = JsonTemplateOptionDef;
  static constexpr std::string_view name = "JsonTemplateOptionDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // The array's element type and length are deduced, so each helper call must give the same type,
  // and adding an entry also changes the element count in length errors.
  static constexpr std::array fields{
      required<&R::value>("value"),
      required<&R::label_key>("labelKey"),
  };
};

template <>
struct RecordSchema<JsonQuestionnaireQuestionDef> {
  using R = JsonQuestionnaireQuestionDef;
  static constexpr std::string_view name = "JsonQuestionnaireQuestionDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // Two kinds of field may be missing from an object, but they differ in arrays: optional_field
  // must hold its place there, if only with null, while trailing defaulted fields may be left off.
  // Here agreementPair comes last as an optional_field, so options cannot be left off either and
  // an array needs all seven values.
  static constexpr std::array fields{
      required<&R::key>("key"),
      required<&R::text_key>("textKey"),
      optional_field<&R::help_key>("helpKey"),
      required<&R::question_type>("questionType"),
      required<&R::required>("required"),
      defaulted<&R::options>("options"),
      optional_field<&R::agreement_pair>("agreementPair"),
  };
};

template <>
struct RecordSchema<JsonQuestionnaireDef> {
  using R = JsonQuestionnaireDef;
  static constexpr std::string_view name = "JsonQuestionnaireDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // The last two fields are defaulted, so ["q","t",1] reads with wizard mode off and no questions,
  // while ["q","t"] fails for want of the order.
  static constexpr std::array fields{
      required<&R::key>("key"),
      required<&R::title_key>("titleKey"),
      required<&R::order>("order"),
      defaulted<&R::wizard_mode>("wizardMode"),
      defaulted<&R::questions>("questions"),
  };
};

template <>
struct RecordSchema<JsonStatementQuestionDef> {
  using R = JsonStatementQuestionDef;
  static constexpr std::string_view name = "JsonStatementQuestionDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // No field is defaulted, so an array needs all five values: ["k","t",null,true,null] reads and
  // the same without its last null does not.
  static constexpr std::array fields{
      required<&R::key>("key"),
      required<&R::text_key>("textKey"),
      optional_field<&R::help_key>("helpKey"),
      required<&R::required>("required"),
      optional_field<&R::agreement_pair>("agreementPair"),
  };
};

template <>
struct RecordSchema<JsonStartingNodeDef> {
  using R = JsonStartingNodeDef;
  static constexpr std::string_view name = "JsonStartingNodeDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // The defaulted fields stand before the required one, so they can be left out of an object but
  // not of an array, where the question must be the third value: ["p",3,[...]].
  static constexpr std::array fields{
      defaulted<&R::parent_key>("parentKey"),
      defaulted<&R::sequence>("sequence"),
      required<&R::question>("question"),
  };
};

template <>
struct RecordSchema<JsonStartingGroupDef> {
  using R = JsonStartingGroupDef;
  static constexpr std::string_view name = "JsonStartingGroupDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // Only nodes can be left off an array: ["g","t",null,1] is the shortest that reads, its null
  // standing for the description key.
  static constexpr std::array fields{
      required<&R::group_key>("groupKey"),
      required<&R::group_title_key>("groupTitleKey"),
      optional_field<&R::group_description_key>("groupDescriptionKey"),
      required<&R::order>("order"),
      defaulted<&R::nodes>("nodes"),
  };
};

template <>
struct RecordSchema<JsonStartingIamDef> {
  using R = JsonStartingIamDef;
  static constexpr std::string_view name = "JsonStartingIamDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // With both fields defaulted, {} and [] read as the same empty structure, but null for either
  // list is an error.
  static constexpr std::array fields{
      defaulted<&R::groups>("groups"),
      defaulted<&R::root_nodes>("rootNodes"),
  };
};

template <>
struct RecordSchema<JsonTemplateStepDef> {
  using R = JsonTemplateStepDef;
  static constexpr std::string_view name = "JsonTemplateStepDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // In an object descriptionKey may be missing; in an array its place must be filled, so
  // ["k",1,"t"] is refused and ["k",1,"t",null] reads.
  static constexpr std::array fields{
      required<&R::kind>("kind"),
      required<&R::round>("round"),
      required<&R::title_key>("titleKey"),
      optional_field<&R::description_key>("descriptionKey"),
  };
};

template <>
struct RecordSchema<JsonProgressDef> {
  using R = JsonProgressDef;
  static constexpr std::string_view name = "JsonProgressDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // An array may stop after either value or be empty: [4] reads as 4 rounds and no steps.
  static constexpr std::array fields{
      defaulted<&R::communication_round_count>("communicationRoundCount"),
      defaulted<&R::suggested_steps>("suggestedSteps"),
  };
};

template <>
struct RecordSchema<JsonTemplateDef> {
  using R = JsonTemplateDef;
  static constexpr std::string_view name = "JsonTemplateDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // The five required fields lead, so an array of 5 to 15 values has a valid length. A null is
  // accepted for the optional strings from pathNameKey to outcomeType, but not for the lists or
  // nested records after them. Inserting a field anywhere but at the end shifts the meaning of
  // existing arrays.
  static constexpr std::array fields{
      required<&R::template_key>("templateKey"),
      required<&R::version>("version"),
      required<&R::order>("order"),
      required<&R::name_key>("nameKey"),
      required<&R::description_key>("descriptionKey"),
      defaulted<&R::path_name_key>("pathNameKey"),
      defaulted<&R::path_name>("pathName"),
      defaulted<&R::creator_choice_key>("creatorChoiceKey"),
      defaulted<&R::creator_choice>("creatorChoice"),
      defaulted<&R::outcome_type>("outcomeType"),
      defaulted<&R::default_roles>("defaultRoles"),
      defaulted<&R::tags>("tags"),
      defaulted<&R::progress>("progress"),
      defaulted<&R::questionnaires>("questionnaires"),
      defaulted<&R::starting_iam_structure>("startingIamStructure"),
  };
};

template <>
struct RecordSchema<JsonEditionDef> {
  using R = JsonEditionDef;
  static constexpr std::string_view name = "JsonEditionDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // An object may omit icon, but an array must give all six values, with null for no icon.
  static constexpr std::array fields{
      required<&R::edition_key>("editionKey"),
      required<&R::version>("version"),
      required<&R::name_key>("nameKey"),
      required<&R::description_key>("descriptionKey"),
      required<&R::order>("order"),
      optional_field<&R::icon>("icon"),
  };
};

template <>
struct RecordSchema<JsonEditionCatalogDef> {
  using R = JsonEditionCatalogDef;
  static constexpr std::string_view name = "JsonEditionCatalogDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // "kind" is not listed and so is skipped as unknown; the import has already used it to choose
  // this record.
  static constexpr std::array fields{
      required<&R::edition>("edition"),
      defaulted<&R::use_cases>("useCases"),
  };
};

template <>
struct RecordSchema<JsonUseCaseCatalogDef> {
  using R = JsonUseCaseCatalogDef;
  static constexpr std::string_view name = "JsonUseCaseCatalogDef";
  static constexpr bool readable = true;
  static constexpr bool writable = false;
  // Both fields are required, so a catalogue without its template fails at reading, before
  // anything is stored.
  static constexpr std::array fields{
      required<&R::edition_key>("editionKey"),
      required<&R::use_case>("useCase"),
  };
};

}  // namespace fellgrove::mediation
