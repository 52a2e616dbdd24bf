// The JSON catalogue records: catalogues, editions, templates with their progress and steps,
// questionnaires and their questions, and the starting statement structure, in object and array
// form, with their defaults and texts.

#include "services/mediation_template_service/json_catalogue_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "services/mediation_template_service/tests/record_reading.hpp"

namespace fellgrove::mediation {
namespace {

using nlohmann::json;

using testing::error_of;
using testing::expect_errors;

// For texts that are expected to read; refused texts go through expect_errors, which compares the
// error text.
template <class R>
R read(std::string_view text) {
  return testing::must_read<R>(text);
}

// Holds the five required keys and no icon, so it serves both as an edition by itself and as the
// inner part of a catalogue.
constexpr std::string_view kEditionJson = R"({"editionKey":"e","version":"1","nameKey":"n","descriptionKey":"d","order":1})";

TEST(JsonCatalogues, ReadTheirEditionAndTemplates) {
  // A std::string because a string_view cannot be joined to a string literal with +.
  const std::string edition(kEditionJson);
  EXPECT_TRUE(read<JsonEditionCatalogDef>(R"({"kind":"VessimarEditionCatalog","edition":)" + edition + "}")
                  .use_cases.empty());
  // An empty list and a missing key both mean no templates; the case before also shows that "kind"
  // is skipped.
  EXPECT_TRUE(read<JsonEditionCatalogDef>(R"({"edition":)" + edition + R"(,"useCases":[]})").use_cases.empty());
  // A default covers only a missing key, so an object given for useCases is still a type error. In
  // the same way a null edition is a wrong value, not a missing field.
  expect_errors<JsonEditionCatalogDef>({
      {R"({"edition":{"editionKey":"e","version":"1","nameKey":"n","descriptionKey":"d","order":1},"useCases":{}})",
       "invalid type: map, expected a sequence"},
      {R"({"kind":"VessimarEditionCatalog"})", "missing field `edition`"},
      {R"({"edition":null})", "invalid type: null, expected struct JsonEditionDef"},
  });
  // "editionKey" sorts before "useCase", so the 7 is reported and the empty template, which lacks
  // all its required fields, is never reached.
  expect_errors<JsonUseCaseCatalogDef>({
      {R"({"editionKey":"e"})", "missing field `useCase`"},
      {R"({"editionKey":7,"useCase":{}})", "invalid type: integer `7`, expected a string"},
  });
}

TEST(JsonEditionDef, ReadsWithAndWithoutItsIcon) {
  EXPECT_FALSE(read<JsonEditionDef>(kEditionJson).icon.has_value());
  // The array form has to spell out the missing icon as null.
  EXPECT_EQ(read<JsonEditionDef>(R"(["e","1","n","d",1,null])"),
            (JsonEditionDef{"e", "1", "n", "d", 1, std::nullopt}));
  // "<read>" is the expected entry for a text that reads without error, such as one with a null
  // icon. The text lacking both version and order names version, which is declared first. The
  // five-value array fails although the same edition reads as an object without its icon.
  expect_errors<JsonEditionDef>({
      {R"({"editionKey":"e","version":"1","nameKey":"n","descriptionKey":"d","order":1,"icon":null})", "<read>"},
      {R"({"editionKey":"e","version":"1","nameKey":"n","descriptionKey":"d","order":1,"icon":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"editionKey":"e","version":"1","nameKey":"n","descriptionKey":"d"})", "missing field `order`"},
      {R"({"editionKey":"e","nameKey":"n","descriptionKey":"d"})", "missing field `version`"},
      {R"(["e","1","n","d",1])", "invalid length 5, expected struct JsonEditionDef with 6 elements"},
  });
}

TEST(JsonTemplateDef, FiveRequiredKeysAndDefaultsForTheRest) {
  const JsonTemplateDef t =
      read<JsonTemplateDef>(R"({"templateKey":"t","version":"1","order":2,"nameKey":"n","descriptionKey":"d"})");
  EXPECT_EQ(t, (JsonTemplateDef{"t", "1", 2, "n", "d"}));
  // The ten fields after the description key are defaulted, so the array may stop there and equals
  // the object form.
  EXPECT_EQ(read<JsonTemplateDef>(R"(["t","1",2,"n","d"])"), t);
  // Keys match exactly, so "TemplateKey" and "template_key" are skipped as unknown and the real
  // key counts as missing. The order limit is tried on both sides: 4294967295 reads and 4294967296
  // does not. In the last case five required values, five nulls, two lists and three nested values
  // make 15, and the trailing 0 is the sixteenth, one too many.
  expect_errors<JsonTemplateDef>({
      {R"({"version":"1","order":2,"descriptionKey":"d"})", "missing field `templateKey`"},
      {R"({"TemplateKey":"t","template_key":"t","version":"1","order":2,"nameKey":"n","descriptionKey":"d"})",
       "missing field `templateKey`"},
      // Members are taken in key order, and a wrong value comes before a missing key.
      {R"({"templateKey":"t","version":"1","order":"2","nameKey":3,"descriptionKey":"d"})",
       "invalid type: integer `3`, expected a string"},
      {R"({"tags":5,"version":"1","order":2,"nameKey":"n","descriptionKey":"d"})",
       "invalid type: integer `5`, expected a sequence"},
      {R"({"templateKey":"t","version":"1","order":4294967296,"nameKey":"n","descriptionKey":"d"})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"templateKey":"t","version":"1","order":2.0,"nameKey":"n","descriptionKey":"d"})",
       "invalid type: floating point `2.0`, expected u32"},
      {R"({"templateKey":"t","version":"1","order":"2","nameKey":"n","descriptionKey":"d"})",
       "invalid type: string \"2\", expected u32"},
      {R"({"templateKey":"t","version":"1","order":4294967295,"nameKey":"n","descriptionKey":"d"})", "<read>"},
      {R"({"templateKey":"t","version":"1","order":1,"nameKey":"n","descriptionKey":"d","defaultRoles":["a",1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"templateKey":"t","version":"1","order":1,"nameKey":"n","descriptionKey":"d","defaultRoles":null})",
       "invalid type: null, expected a sequence"},
      {R"({"templateKey":"t","version":"1","order":1,"nameKey":"n","descriptionKey":"d","progress":null})",
       "invalid type: null, expected struct JsonProgressDef"},
      {R"({"templateKey":"t","version":"1","order":1,"nameKey":"n","descriptionKey":"d","startingIamStructure":null})",
       "invalid type: null, expected struct JsonStartingIamDef"},
      {R"(["t","1",2])", "invalid length 3, expected struct JsonTemplateDef with 15 elements"},
      {R"(["t","1",2,"n","d",null,null,null,null,null,[],[],{},[],{},0])",
       "invalid length 16, expected fewer elements in array"},
  });
}

TEST(JsonProgressDef, DefaultsToNoRoundsAndNoSteps) {
  EXPECT_EQ(read<JsonProgressDef>("{}"), JsonProgressDef{});
  EXPECT_EQ(read<JsonProgressDef>("[]"), JsonProgressDef{});
  EXPECT_EQ(read<JsonProgressDef>(R"({"communicationRoundCount":3})"), (JsonProgressDef{3, {}}));
  // Arrays can nest: the outer one is the progress, the next the list of steps and the innermost a
  // single step with all four of its values.
  EXPECT_EQ(read<JsonProgressDef>(R"([2,[["k",1,"t",null]]])"),
            (JsonProgressDef{2, {{"k", 1, "t", std::nullopt}}}));
  // The second and third texts carry the same values; only the object may leave out the
  // description key.
  expect_errors<JsonTemplateStepDef>({
      {R"({"kind":"k","titleKey":"t"})", "missing field `round`"},
      {R"({"kind":"k","round":1,"titleKey":"t"})", "<read>"},
      {R"(["k",1,"t"])", "invalid length 3, expected struct JsonTemplateStepDef with 4 elements"},
  });
}

TEST(JsonQuestionnaireRecords, ReadWithTheirJsonDefaults) {
  EXPECT_EQ(read<JsonQuestionnaireDef>(R"({"key":"q","titleKey":"t","order":1})"),
            (JsonQuestionnaireDef{"q", "t", 1, false, {}}));
  // Wizard mode and questions are the trailing defaulted fields, so three values are enough.
  EXPECT_EQ(read<JsonQuestionnaireDef>(R"(["q","t",1])"), (JsonQuestionnaireDef{"q", "t", 1, false, {}}));
  // An object may leave out options although an array may not, because the agreement pair follows
  // it there.
  EXPECT_TRUE(read<JsonQuestionnaireQuestionDef>(R"({"key":"k","textKey":"t","questionType":"rank","required":true})")
                  .options.empty());
  // Null never stands for a default of false or of an empty list. With both key and order wrong,
  // key is reported because it sorts first. A bare string is neither of the two accepted forms, so
  // the error names the whole record.
  expect_errors<JsonQuestionnaireDef>({
      {R"({"key":"q","titleKey":"t","order":1,"wizardMode":null})", "invalid type: null, expected a boolean"},
      {R"({"key":"q","titleKey":"t","order":1,"questions":null})", "invalid type: null, expected a sequence"},
      {R"({"key":"q","titleKey":"t","order":1,"questions":[]})", "<read>"},
      {R"({"key":5,"titleKey":"t","order":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"Key":"q","titleKey":"t","order":1})", "missing field `key`"},
      {R"(["q","t"])", "invalid length 2, expected struct JsonQuestionnaireDef with 5 elements"},
      {R"(["q","t",1,false,[],0])", "invalid length 6, expected fewer elements in array"},
      {R"("q")", "invalid type: string \"q\", expected struct JsonQuestionnaireDef"},
  });
  // The length in an array error is the position of the value found missing, not the number given.
  // Five values report length 6: options takes its default at position 5, counted from 0, and the
  // agreement pair is then missing at position 6. Two values report 2, because the help key has no
  // such default. Errors inside a nested pair or option come out as they are, without the outer
  // record's name.
  expect_errors<JsonQuestionnaireQuestionDef>({
      {R"({"key":"k","textKey":"t","questionType":"text"})", "missing field `required`"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":null})", "invalid type: null, expected a boolean"},
      {R"({"questionType":"text","required":true})", "missing field `key`"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":true,"options":null})",
       "invalid type: null, expected a sequence"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":true,"helpKey":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":true,"agreementPair":{}})",
       "missing field `labelKey`"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":true,"agreementPair":{"labelKey":"l","value":1}})",
       "<read>"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":true,"options":[{"value":1,"labelKey":"l"}]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"key":"k","textKey":"t","questionType":"text","required":true,"options":[{"value":"v"}]})",
       "missing field `labelKey`"},
      {R"(["k","t",null,"text",true])", "invalid length 6, expected struct JsonQuestionnaireQuestionDef with 7 elements"},
      {R"(["k","t",null,"text",true,[]])", "invalid length 6, expected struct JsonQuestionnaireQuestionDef with 7 elements"},
      {R"(["k","t"])", "invalid length 2, expected struct JsonQuestionnaireQuestionDef with 7 elements"},
  });
  // An empty array lacks its first value, hence length 0, and the text uses the singular "element"
  // for a record of one field.
  expect_errors<JsonAgreementPairDef>({
      {R"([])", "invalid length 0, expected struct JsonAgreementPairDef with 1 element"},
  });
}

TEST(JsonStartingStructure, ReadsGroupsNodesAndStatementQuestions) {
  EXPECT_EQ(read<JsonStartingIamDef>("{}"), JsonStartingIamDef{});
  EXPECT_EQ(read<JsonStartingIamDef>("[]"), JsonStartingIamDef{});
  const JsonStartingGroupDef group = read<JsonStartingGroupDef>(R"({"groupKey":"g","groupTitleKey":"t","order":1})");
  EXPECT_EQ(group, (JsonStartingGroupDef{"g", "t", std::nullopt, 1, {}}));
  // "groupDescription" is not the declared "groupDescriptionKey", so it is skipped and the group
  // equals the one read without it.
  EXPECT_EQ(read<JsonStartingGroupDef>(R"({"groupKey":"g","groupTitleKey":"t","order":1,"groupDescription":"x"})"),
            group);
  // The null holds the description key's place so that 1 lands on the order; the nodes are left
  // off.
  EXPECT_EQ(read<JsonStartingGroupDef>(R"(["g","t",null,1])"), group);
  // An explicit null for the parent key or the sequence reads like a missing one.
  const JsonStartingNodeDef node =
      read<JsonStartingNodeDef>(R"({"parentKey":null,"sequence":null,"question":{"key":"k","textKey":"t","required":true}})");
  EXPECT_EQ(node, (JsonStartingNodeDef{std::nullopt, std::nullopt, {"k", "t", std::nullopt, true, std::nullopt}}));
  // The question is itself given as an array, and all five of its values must be there.
  EXPECT_EQ(read<JsonStartingNodeDef>(R"(["p",3,["k","t",null,true,null]])"),
            (JsonStartingNodeDef{"p", 3, {"k", "t", std::nullopt, true, std::nullopt}}));

  // The two lists may be empty or missing but not null, and a third value has no field to go to.
  expect_errors<JsonStartingIamDef>({
      {R"({"groups":null})", "invalid type: null, expected a sequence"},
      {R"({"rootNodes":null})", "invalid type: null, expected a sequence"},
      {R"({"groups":[],"rootNodes":[]})", "<read>"},
      {R"([[],[],[]])", "invalid length 3, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct JsonStartingIamDef"},
  });
  // -1 is an integer out of range and gives "invalid value", while "2" is the wrong type
  // altogether. Where both nodes and order are wrong, the node's missing question is reported,
  // since "nodes" sorts before "order".
  expect_errors<JsonStartingGroupDef>({
      {R"({"groupKey":"g","groupTitleKey":"t"})", "missing field `order`"},
      {R"({"groupTitleKey":"t"})", "missing field `groupKey`"},
      {R"({"groupKey":"g","groupTitleKey":"t","order":4294967295})", "<read>"},
      {R"({"groupKey":"g","groupTitleKey":"t","order":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"groupKey":"g","groupTitleKey":"t","order":"2"})", "invalid type: string \"2\", expected u32"},
      {R"({"groupKey":5,"groupTitleKey":"t","order":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"groupKey":"g","groupTitleKey":"t","order":"x","nodes":[{}]})", "missing field `question`"},
      {R"(["g","t",null])", "invalid length 3, expected struct JsonStartingGroupDef with 5 elements"},
  });
  // The three short arrays all report length 2: the parent key and sequence are given or
  // defaulted, and the question is then missing at position 2, counted from 0.
  expect_errors<JsonStartingNodeDef>({
      {R"({})", "missing field `question`"},
      {R"({"question":null})", "invalid type: null, expected struct JsonStatementQuestionDef"},
      // Elements are taken by position: an empty array and one holding only a parent key both
      // miss the question; a question in the first place is no parent key.
      {R"([])", "invalid length 2, expected struct JsonStartingNodeDef with 3 elements"},
      {R"(["p"])", "invalid length 2, expected struct JsonStartingNodeDef with 3 elements"},
      {R"(["p",1])", "invalid length 2, expected struct JsonStartingNodeDef with 3 elements"},
      {R"([{"key":"k","textKey":"t","required":true}])", "invalid type: map, expected a string"},
  });
  // The string "true" is not converted to a boolean. The last two texts differ only in the final
  // null, which the array form cannot do without.
  expect_errors<JsonStatementQuestionDef>({
      {R"({"key":"k","textKey":"t"})", "missing field `required`"},
      {R"({"key":"k","textKey":"t","required":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"key":"k","textKey":"t","required":true,"agreementPair":null})", "<read>"},
      {R"(["k","t",null,true,null])", "<read>"},
      {R"(["k","t",null,true])", "invalid length 4, expected struct JsonStatementQuestionDef with 5 elements"},
  });
}

// Each named reader gets one small document, enough to show that it is tied to its own record
// type; the forms themselves are covered by the tests above.
TEST(JsonCatalogueRecords, NamedReadersReadTheirRecord) {
  EXPECT_TRUE(read_json_edition_catalog_def(json::parse(R"({"edition":)" + std::string(kEditionJson) + "}")).has_value());
  // The template may be an array even inside a catalogue written as an object.
  EXPECT_TRUE(read_json_use_case_catalog_def(json::parse(R"({"editionKey":"e","useCase":["t","1",1,"n","d"]})")));
  // Going through -> needs a result that holds a value, so the texts used this way must be ones
  // that read.
  EXPECT_EQ(read_json_edition_def(json::parse(kEditionJson))->edition_key, "e");
  EXPECT_EQ(read_json_template_def(json::parse(R"(["t","1",1,"n","d"])"))->template_key, "t");
  // One value is enough here, as the steps are defaulted.
  EXPECT_EQ(read_json_progress_def(json::parse("[4]"))->communication_round_count, 4u);
  EXPECT_EQ(read_json_template_step_def(json::parse(R"(["k",1,"t","d"])"))->description_key, "d");
  // A number is neither an object nor an array, so even a record with no required fields refuses
  // it.
  EXPECT_EQ(read_json_starting_iam_def(json::parse("7")).error().text,
            "invalid type: integer `7`, expected struct JsonStartingIamDef");
}

}  // namespace
}  // namespace fellgrove::mediation
