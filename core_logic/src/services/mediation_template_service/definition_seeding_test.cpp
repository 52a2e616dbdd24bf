// Storing editions and templates from YAML texts and JSON catalogues: the kinds and their
// messages, the elements written, the unchanged test (a seed run twice writes once), damaged
// blobs, validation before any write, and the catalogue's order of work.

#include "services/mediation_template_service/definition_seeding.hpp"

#include <string>

#include <gtest/gtest.h>

#include "services/mediation_template_service/json_catalogue_import.hpp"
#include "services/mediation_template_service/stored_data.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove::mediation {
namespace {

using testing::BuiltinStore;
using testing::RawDatabase;

constexpr std::string_view kSeededEdition =
    "kind: VessimarEdition\n"
    "edition_key: family\n"
    "version: '1'\n"
    "name_i18n_key: ed.family.name\n"
    "description_i18n_key: ed.family.description\n"
    "order: 1\n";

constexpr std::string_view kSeededTemplate =
    "kind: VessimarTemplate\n"
    "template_key: first-meeting\n"
    "edition_key: family\n"
    "version: 1.0\n"
    "name_i18n_key: tpl.n\n"
    "description_i18n_key: tpl.d\n"
    "order: 3\n"
    "communication_round_count: 2\n"
    "questionnaires:\n"
    "  - key: intake\n"
    "    title_i18n_key: q.intake\n"
    "    order: 1\n"
    "    questions:\n"
    "      - key: mood\n"
    "        text_i18n_key: q.mood\n"
    "        question_type: single_choice\n"
    "        required: true\n"
    "        options:\n"
    "          - {value: calm, label_i18n_key: o.calm}\n"
    "          - {value: tense, label_i18n_key: o.tense}\n";

class MediationStore : public ::testing::Test {
 protected:
  BuiltinStore store{{"Communication", "Vessimar"}};

  // The stored row's blob, read behind the store's cache.
  std::string raw_blob(std::string_view type, std::string_view id) {
    RawDatabase raw(store->database_path());
    const auto rows = raw.column("SELECT CAST(element_data_blob AS TEXT) FROM \"" +
                                 store->durable_table_spec(type).table_name + "\" WHERE element_id = '" +
                                 std::string(id) + "'");
    return rows.empty() ? std::string() : rows[0];
  }
  void set_raw_blob(std::string_view type, std::string_view id, std::string_view text) {
    RawDatabase raw(store->database_path());
    raw.exec("UPDATE \"" + store->durable_table_spec(type).table_name + "\" SET element_data_blob = CAST('" +
             std::string(text) + "' AS BLOB) WHERE element_id = '" + std::string(id) + "'");
  }
  std::string outcome(Status status) { return status ? std::string("ok") : fmt_core_error(status.error()); }
};

TEST_F(MediationStore, AnEditionIsStoredOnceAndRewrittenOnlyForANewVersion) {
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededEdition)), "ok");
  auto stored = store->get_element("vessimar-edition-family", "VessimarEdition");
  ASSERT_TRUE(stored && *stored);
  const Element& edition = **stored;
  EXPECT_EQ(edition.element_topic, "family");
  EXPECT_EQ(edition.element_owner_id, "system");
  EXPECT_FALSE(edition.element_revision || edition.element_meta_data || edition.element_address || edition.element_key);
  const std::string blob(edition.element_data_blob->begin(), edition.element_data_blob->end());
  EXPECT_EQ(blob,
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"DescriptionI18nKey":"ed.family.description",)"
            R"("EditionKey":"family","Icon":null,"NameI18nKey":"ed.family.name","Order":1,"Version":"1"}})");

  // The same record in another layout decodes equal: a second seed writes nothing.
  const std::string relaid = nlohmann::json::parse(blob).dump(2);
  set_raw_blob("VessimarEdition", "vessimar-edition-family", relaid);
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededEdition)), "ok");
  EXPECT_EQ(raw_blob("VessimarEdition", "vessimar-edition-family"), relaid);

  // Only the version decides.
  std::string renamed(kSeededEdition);
  renamed.replace(renamed.find("ed.family.name"), 14, "ed.family.other");
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, renamed)), "ok");
  EXPECT_EQ(raw_blob("VessimarEdition", "vessimar-edition-family"), relaid);
  std::string next_version(renamed);
  next_version.replace(next_version.find("'1'"), 3, "'2'");
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, next_version)), "ok");
  EXPECT_NE(raw_blob("VessimarEdition", "vessimar-edition-family").find(R"("NameI18nKey":"ed.family.other")"),
            std::string::npos);
  auto decoded = decode_vessimar_edition_blob(**store->get_element("vessimar-edition-family", "VessimarEdition"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->version, "2");
}

TEST_F(MediationStore, ATemplateIsKeptOnlyWhenEveryFieldIsUnchanged) {
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededTemplate)), "ok");
  const std::string first = raw_blob("VessimarTemplate", "vessimar-template-first-meeting");
  ASSERT_NE(first.find(R"("QuestionType":"single_choice")"), std::string::npos);
  const std::string relaid = nlohmann::json::parse(first).dump(1);
  set_raw_blob("VessimarTemplate", "vessimar-template-first-meeting", relaid);
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededTemplate)), "ok");
  EXPECT_EQ(raw_blob("VessimarTemplate", "vessimar-template-first-meeting"), relaid);

  std::string relabelled(kSeededTemplate);
  relabelled.replace(relabelled.find("o.tense"), 7, "o.tight");
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, relabelled)), "ok");
  EXPECT_NE(raw_blob("VessimarTemplate", "vessimar-template-first-meeting").find("o.tight"), std::string::npos);
}

TEST_F(MediationStore, ADamagedBlobIsOverwrittenWithoutAnError) {
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededTemplate)), "ok");
  const std::string good = raw_blob("VessimarTemplate", "vessimar-template-first-meeting");
  for (const char* damaged : {"not json", R"({"it":{"TemplateKey":"first-meeting"}})"}) {
    Element element = **store->get_element("vessimar-template-first-meeting", "VessimarTemplate");
    element.element_data_blob = Bytes(damaged, damaged + std::string_view(damaged).size());
    ASSERT_TRUE(store->update_element(element));
    ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededTemplate)), "ok") << damaged;
    EXPECT_EQ(raw_blob("VessimarTemplate", "vessimar-template-first-meeting"), good) << damaged;
  }
}

TEST_F(MediationStore, AnInvalidTemplateIsNotWrittenAndLeavesTheOlderOne) {
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, kSeededTemplate)), "ok");
  const std::string good = raw_blob("VessimarTemplate", "vessimar-template-first-meeting");
  std::string broken(kSeededTemplate);
  broken.replace(broken.find("single_choice"), 13, "rank");
  EXPECT_EQ(outcome(upsert_vessimar_yaml_definition(*store, broken + "version: 9\n")),
            "Internal error: Failed to parse VessimarTemplate YAML: duplicate field `version` at line 21 column 1");
  EXPECT_EQ(outcome(upsert_vessimar_yaml_definition(*store, broken)),
            "Validation error: VessimarTemplate 'first-meeting' question 'mood' has unsupported question_type 'rank'");
  EXPECT_EQ(raw_blob("VessimarTemplate", "vessimar-template-first-meeting"), good);
}

TEST_F(MediationStore, KeysAreUsedAsGiven) {
  std::string spaced(kSeededEdition);
  spaced.replace(spaced.find("family"), 6, "' family '");
  ASSERT_EQ(outcome(upsert_vessimar_yaml_definition(*store, spaced)), "ok");
  auto stored = store->get_element("vessimar-edition- family ", "VessimarEdition");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->element_topic, " family ");

  YamlTemplateDef blank;
  blank.template_key = " ";
  ASSERT_EQ(outcome(upsert_vessimar_template(*store, blank)), "ok");
  EXPECT_TRUE(store->get_element("vessimar-template- ", "VessimarTemplate")->has_value());
}

TEST_F(MediationStore, TheKindDecidesTheRecordAndNamesTheFault) {
  const std::pair<std::string, std::string> cases[] = {
      {"kind: vessimarEdition\n",
       "Internal error: Unknown Vessimar YAML kind 'vessimarEdition'. Expected 'VessimarEdition' or "
       "'VessimarTemplate'."},
      {"kind: VessimarEditions\n",
       "Internal error: Unknown Vessimar YAML kind 'VessimarEditions'. Expected 'VessimarEdition' or "
       "'VessimarTemplate'."},
      {"edition_key: family\n",
       "Internal error: Failed to read 'kind' from Vessimar template YAML: missing field `kind` at line 1 column 1"},
      {"- kind: VessimarEdition\n",
       "Internal error: Failed to read 'kind' from Vessimar template YAML: invalid type: a sequence, expected struct "
       "YamlKindProbe at line 1 column 1"},
      {"", "Internal error: Failed to read 'kind' from Vessimar template YAML: EOF while parsing a value at line 1 "
           "column 1"},
      {"kind: VessimarEdition\nedition_key: family\n",
       "Internal error: Failed to parse VessimarEdition YAML: missing field `version` at line 1 column 1"},
      {"kind: VessimarTemplate\n",
       "Internal error: Failed to parse VessimarTemplate YAML: missing field `template_key` at line 1 column 1"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(outcome(upsert_vessimar_yaml_definition(*store, text)), message);
}

TEST(MediationSeeding, AStoreWithoutTheVessimarDimensionRefusesTheFirstDefinition) {
  BuiltinStore store({"Communication"});
  EXPECT_EQ(fmt_core_error(upsert_vessimar_yaml_definition(*store, kSeededEdition).error()),
            "Validation error: ElementType 'VessimarEdition' is not enabled for this product");
  EXPECT_EQ(fmt_core_error(upsert_vessimar_yaml_definition(*store, kSeededTemplate).error()),
            "Validation error: ElementType 'VessimarTemplate' is not enabled for this product");
}

// ---- JSON catalogues ----------------------------------------------------------------------

std::string use_case(std::string_view key, std::string_view question_type = "text") {
  return R"({"templateKey":")" + std::string(key) +
         R"(","version":"1","order":1,"nameKey":"n","descriptionKey":"d","questionnaires":[{"key":"q","titleKey":"t",)"
         R"("order":1,"questions":[{"key":"a","textKey":"ta","questionType":")" +
         std::string(question_type) + R"(","required":true}]}]})";
}

std::string edition_catalog(std::string_view kind, const std::string& use_cases) {
  return R"({"kind":")" + std::string(kind) +
         R"(","edition":{"editionKey":"family","version":"1","nameKey":"n","descriptionKey":"d","order":1})" +
         (use_cases.empty() ? std::string() : R"(,"useCases":[)" + use_cases + "]") + "}";
}

TEST_F(MediationStore, ACatalogueStoresItsEditionThenItsUseCasesUntilOneFails) {
  const std::string catalog = edition_catalog("VessimarEditionCatalog",
                                              use_case("one") + "," + use_case("two", "rank") + "," + use_case("three"));
  EXPECT_EQ(outcome(upsert_vessimar_json_catalog(*store, catalog)),
            "Validation error: VessimarTemplate 'two' question 'a' has unsupported question_type 'rank'");
  EXPECT_TRUE(store->get_element("vessimar-edition-family", "VessimarEdition")->has_value());
  auto one = store->get_element("vessimar-template-one", "VessimarTemplate");
  ASSERT_TRUE(one && *one);
  EXPECT_EQ(decode_vessimar_template_blob(**one)->edition_key, "family");
  EXPECT_FALSE(store->get_element("vessimar-template-two", "VessimarTemplate")->has_value());
  EXPECT_FALSE(store->get_element("vessimar-template-three", "VessimarTemplate")->has_value());
}

TEST(MediationCatalogues, BothEditionKindsStoreTheSameElements) {
  std::vector<std::string> blobs;
  for (const char* kind : {"VessimarEditionCatalog", "VessimarEditionTemplateCatalog"}) {
    BuiltinStore store({"Vessimar"});
    ASSERT_TRUE(upsert_vessimar_json_catalog(*store, edition_catalog(kind, use_case("one"))));
    for (const auto& [id, type] : {std::pair{"vessimar-edition-family", "VessimarEdition"},
                                   std::pair{"vessimar-template-one", "VessimarTemplate"}}) {
      const Bytes blob = *(*store->get_element(id, type))->element_data_blob;
      blobs.emplace_back(blob.begin(), blob.end());
    }
  }
  ASSERT_EQ(blobs.size(), 4u);
  EXPECT_EQ(blobs[0], blobs[2]);
  EXPECT_EQ(blobs[1], blobs[3]);
}

TEST_F(MediationStore, AUseCaseCatalogueStoresItsTemplateAsAYamlOneWouldBe) {
  const std::string catalog = R"({"kind":"VessimarUseCaseTemplateCatalog","editionKey":"elsewhere","extra":[1],"useCase":{)"
                              R"("templateKey":"first-meeting","version":"1.0","order":3,"nameKey":"tpl.n",)"
                              R"("descriptionKey":"tpl.d","progress":{"communicationRoundCount":2,"suggestedSteps":[)"
                              R"(["talk",1,"step.t",null]]},"questionnaires":[{"key":"intake","titleKey":"q.intake",)"
                              R"("order":1,"questions":[{"key":"mood","textKey":"q.mood","questionType":"single_choice",)"
                              R"("required":true,"options":[{"value":"calm","labelKey":"o.calm"},)"
                              R"({"value":"tense","labelKey":"o.tense"}],"agreementPair":{"labelKey":"ag"}}]}],)"
                              R"("startingIamStructure":{"groups":[{"groupKey":"g","groupTitleKey":"gt","order":1,)"
                              R"("nodes":[{"parentKey":"root","sequence":2,"question":{"key":"s","textKey":"ts",)"
                              R"("required":false}}]}],"rootNodes":[{"question":{"key":"root","textKey":"tr",)"
                              R"("helpKey":"h","required":true,"agreementPair":{"labelKey":"pair"}}}]}}})";
  ASSERT_EQ(outcome(upsert_vessimar_json_catalog(*store, catalog)), "ok");
  EXPECT_FALSE(store->get_element("vessimar-edition-elsewhere", "VessimarEdition")->has_value());
  auto decoded = decode_vessimar_template_blob(**store->get_element("vessimar-template-first-meeting", "VessimarTemplate"));
  ASSERT_TRUE(decoded.has_value());

  YamlTemplateDef expected;
  expected.template_key = "first-meeting";
  expected.edition_key = "elsewhere";
  expected.version = "1.0";
  expected.name_i18n_key = "tpl.n";
  expected.description_i18n_key = "tpl.d";
  expected.order = 3;
  expected.communication_round_count = 2;
  expected.suggested_steps = {{"talk", 1, "step.t", std::nullopt}};
  expected.questionnaires = {{"intake", "q.intake", 1, false,
                              {{"mood", "q.mood", std::nullopt, "single_choice", true,
                                {{"calm", "o.calm"}, {"tense", "o.tense"}}, YamlAgreementPair{"ag"}}}}};
  expected.question_groups = {{"g", "gt", std::nullopt, 1, {{"s", "ts", std::nullopt, false, "root", 2, std::nullopt}}}};
  expected.questions = {{"root", "tr", "h", true, std::nullopt, std::nullopt, YamlAgreementPair{"pair"}}};
  EXPECT_EQ(*decoded, expected);
  EXPECT_EQ(template_def_from_json("elsewhere", *records::read_record_value<JsonTemplateDef>(
                                                    nlohmann::json::parse(catalog)["useCase"])),
            expected);
}

TEST_F(MediationStore, ACatalogueThatDoesNotReadStoresNothing) {
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  const std::pair<std::string, std::string> cases[] = {
      {"[1]", "Internal error: Vessimar template JSON catalog is missing kind"},
      {R"({"kind":5})", "Internal error: Vessimar template JSON catalog is missing kind"},
      {R"({"kind":null})", "Internal error: Vessimar template JSON catalog is missing kind"},
      {R"({"edition":{}})", "Internal error: Vessimar template JSON catalog is missing kind"},
      {R"({"kind":"vessimarEditionCatalog"})", "Internal error: Unknown Vessimar template JSON kind 'vessimarEditionCatalog'."},
      {R"({"kind":"VessimarEditionCatalog "})", "Internal error: Unknown Vessimar template JSON kind 'VessimarEditionCatalog '."},
      {R"({"kind":"VessimarEditionCatalog"})", "Internal error: Failed to parse Vessimar edition JSON catalog: missing field `edition`"},
      {edition_catalog("VessimarEditionCatalog", use_case("one") + R"(,{"templateKey":"x"})"),
       "Internal error: Failed to parse Vessimar edition JSON catalog: missing field `version`"},
      {R"({"kind":"VessimarUseCaseTemplateCatalog","editionKey":"e"})",
       "Internal error: Failed to parse Vessimar use-case JSON catalog: missing field `useCase`"},
      {R"({"kind":"VessimarEditionCatalog","x":)" + deep + "}", "Internal error: Failed to read Vessimar template JSON catalog kind: nesting deeper than 127 levels"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(outcome(upsert_vessimar_json_catalog(*store, text)), message);
  for (const char* unreadable : {"", "{} x", "{"}) {
    const std::string message = outcome(upsert_vessimar_json_catalog(*store, unreadable));
    EXPECT_TRUE(message.starts_with("Internal error: Failed to read Vessimar template JSON catalog kind: ")) << message;
  }
  EXPECT_FALSE(store->get_element("vessimar-edition-family", "VessimarEdition")->has_value());
  EXPECT_FALSE(store->get_element("vessimar-template-one", "VessimarTemplate")->has_value());
  // A catalogue nested just within the limit reads.
  EXPECT_EQ(outcome(upsert_vessimar_json_catalog(
                *store, R"({"kind":"VessimarEditionCatalog","x":)" + std::string(126, '[') + std::string(126, ']') +
                            R"(,"edition":{"editionKey":"family","version":"1","nameKey":"n","descriptionKey":"d","order":1}})")),
            "ok");
}

}  // namespace
}  // namespace fellgrove::mediation
