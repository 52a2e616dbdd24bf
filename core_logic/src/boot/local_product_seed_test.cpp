// The one-time local seed: the stored rows after a seed of the product's records (read with SQL
// on the database file), a second seed rewriting in place, the dimension-bound branches, the
// order of the hooks, failures, and the completion marker.

#include "boot/local_product_seed.hpp"

#include <gtest/gtest.h>

#include "boot/journey_syllabus.hpp"
#include "boot/product_boot_contract_state.hpp"
#include "boot/product_seed_list.hpp"
#include "boot/study_catalogue_seed.hpp"
#include "boot/tests/boot_fixture.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"

namespace fellgrove {
namespace {

using testing::BootStore;

// Input for `seed_elements` in `product_records()`; no assertion in these tests compares against
// either text.
const JourneyLinks kSeedLinks{"https://meet.example/j/5302917486", "https://partner.example"};

// Built once: the books take a while to parse.
const std::vector<SeedRecord>& product_records() {
  // The static is initialised on the first call and shared by the later ones. It is handed out as
  // a const reference, so a test that wants a shorter list copies it into its contract first and
  // erases there.
  static const std::vector<SeedRecord> records = seed_elements(kSeedLinks);
  return records;
}

// Seven dimensions, of which only "APIs" switches on a hook; with no EMS, Time or Communication
// among them, the palette, timeline and question-set branches stay off. The records are copied, so
// a test may alter its contract freely.
ProductBootContract product_like_contract() {
  ProductBootContract contract = new_boot_contract(
      std::vector<std::string>{"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel"}, {});
  contract.seed_records = product_records();
  return contract;
}

// Hooks that record their calls; every step succeeds.
struct RecordingHooks {
  // Kept in call order, which the tests compare as a whole, so a step that ran twice or out of
  // turn shows as well as one that is missing.
  std::vector<std::string> calls;
  SeedHooks hooks;
  // The lambdas hold `this`, so the object must stay where it was built: a copy's hooks would go
  // on writing into the original's `calls`. `index_sections` is left empty, which the seed allows.
  RecordingHooks() {
    hooks.ensure_endpoints = [this](StorageState&) -> Status { return note("endpoints"); };
    hooks.seed_embedded_question_sets = [this](StorageState&) -> Status { return note("question sets"); };
    hooks.seed_question_set_from_json = [this](StorageState&, std::string_view t) -> Status {
      return note("question set " + std::string(t));
    };
    hooks.upsert_mediation_yaml_definition = [this](StorageState&, std::string_view t) -> Status {
      return note("mediation yaml " + std::string(t));
    };
    hooks.upsert_mediation_json_catalog = [this](StorageState&, std::string_view t) -> Status {
      return note("mediation json " + std::string(t));
    };
  }
  // The empty braces build a `Status` without an error, so the seed goes on to its next step.
  Status note(std::string call) {
    calls.push_back(std::move(call));
    return {};
  }
};

// The positions follow from the counts: 3 paths and 10 resources fill 0 to 12, 684 sections 13 to
// 696, 3 structures 697 to 699. Each cohort is followed by its 75 weeks, so the first takes 700 to
// 775 and the second 776 to 851, which makes 852 records.
TEST(LocalProductSeed, AFreshStoreHoldsTheProductsRecordsByTypeWithTheirFields) {
  const ProductBootContract contract = product_like_contract();
  // An assertion that ends the test, because the loop below indexes the vector up to 851 and would
  // read past the end of a shorter one.
  ASSERT_EQ(contract.seed_records.size(), 852u);
  const std::pair<std::size_t, const char*> positions[] = {
      {0, "ORL-PATH-START-HERE"},        {12, "ORL-RESOURCE-UNDOING-SEPARATION"},
      {13, "ACIM-SECTION-TEXT-0001"},     {697, "IAM-VEYRITH-TEXT"},
      {699, "IAM-VEYRITH-MANUAL"},        {700, "ORL-COHORT-2025-founding"},
      {776, "ORL-COHORT-2026-september"}, {851, "ORL-JOURNEY-WEEK-2026-september-75"},
  };
  for (const auto& [at, id] : positions) EXPECT_EQ(contract.seed_records[at].id, id) << at;

  BootStore store;
  RecordingHooks recorded;
  ASSERT_TRUE(seed_local_product_content(*store, contract, recorded.hooks));
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"endpoints"}));

  const std::pair<const char*, const char*> counts[] = {
      {"ORLStudyPath", "3"},     {"ORLResource", "10"},   {"ACIMSection", "684"},
      {"IAMStructure", "3"},     {"ORLJourneyCohort", "2"}, {"ORLJourneyWeek", "150"},
  };
  for (const auto& [type, count] : counts) EXPECT_EQ(store.count(type), count) << type;
  // 274 and 379 make 653, which leaves 31 of the 684 sections under other prefixes.
  EXPECT_EQ(store.count("ACIMSection", "element_id LIKE 'ACIM-SECTION-TEXT-%'"), "274");
  EXPECT_EQ(store.count("ACIMSection", "element_id LIKE 'ACIM-SECTION-WORKBOOK-%'"), "379");
  // Topic and revision length are part of the filter, so one week that differed in either would
  // bring the count below 150.
  EXPECT_EQ(store.count("ORLJourneyWeek", "element_topic = 'Solvenar App' AND length(element_revision) = 36"), "150");
  // Each element gets a revision of its own; one revision shared by the whole seed run would give
  // a count of 1 here.
  EXPECT_EQ(store.query("SELECT COUNT(DISTINCT element_revision) FROM \"" + store.table("ORLJourneyWeek") + "\""),
            "150");

  // `column` is spliced into the statement as an SQL expression, which is why callers can pass
  // `quote(...)` or `CAST(...)` as well as a plain column name.
  const auto row = [&](const char* type, const char* id, const char* column) {
    return store.query(fmt::format("SELECT {} FROM \"{}\" WHERE element_id = '{}'", column, store.table(type), id));
  };
  EXPECT_EQ(row("ORLStudyPath", "ORL-PATH-START-HERE", "element_meta_data"), R"({"category":"StudyPath"})");
  EXPECT_EQ(row("ORLStudyPath", "ORL-PATH-START-HERE", "element_address"), "Orlendel/StudyPaths/StartHere");
  EXPECT_EQ(row("ORLStudyPath", "ORL-PATH-START-HERE", "element_topic"), "Solvenar App");
  // `quote()` turns an SQL NULL into the text NULL, so an unset owner can be told from one stored
  // as empty text.
  EXPECT_EQ(row("ORLStudyPath", "ORL-PATH-START-HERE", "quote(element_owner_id)"), "NULL");
  EXPECT_EQ(row("ORLStudyPath", "ORL-PATH-START-HERE", "quote(element_time_start)"), "NULL");
  EXPECT_EQ(row("IAMStructure", "IAM-VEYRITH-TEXT", "element_meta_data"),
            R"({"book":"text","iam_type":"ACIMBookSequence","reference":true,"renamable":false,"undeletable":true})");
  EXPECT_EQ(row("IAMStructure", "IAM-VEYRITH-TEXT", "element_topic"), "The Text");
  EXPECT_EQ(row("ACIMSection", "ACIM-SECTION-TEXT-0001", "element_address"), "IAM-VEYRITH-TEXT/[1.1]");
  EXPECT_EQ(row("ACIMSection", "ACIM-SECTION-TEXT-0001", "element_topic"), "text");
  // The attributes are stored as a blob and are cast to be compared as text. Only the start is
  // checked: the two envelope keys, then the record's own fields under "it" with the cohort first.
  const std::string blob = row("ORLJourneyWeek", "ORL-JOURNEY-WEEK-2026-september-07", "CAST(element_data_blob AS TEXT)");
  EXPECT_TRUE(blob.starts_with(R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"CohortID":"2026-september",)"))
      << blob;
  // Nothing of the branches this contract does not ask for.
  EXPECT_EQ(store.count("IAMStructure", "element_id NOT LIKE 'IAM-VEYRITH-%'"), "0");
}

// Runs the engine's own hooks in place of the recording ones. The expected count is taken from the
// same registry the hooks were given, so adding a built-in endpoint does not break the test.
TEST(LocalProductSeed, TheProgramsSeedEndsWithOneEndpointElementPerBuiltInDefinition) {
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"APIs", "Orlendel"}, {});
  contract.seed_records = study_catalogue_records();
  BootStore store;
  const auto registry = testing::default_configuration_endpoints();
  ASSERT_TRUE(seed_local_product_content(*store, contract, default_seed_hooks(registry)));
  EXPECT_EQ(store.count("APIEndpoint"), std::to_string(registry->size()));
  EXPECT_EQ(store.count("ORLResource"), "10");
}

// `default_seed_hooks` accepts the null registry without complaint; the failure appears only when
// the seed reaches the endpoint step. The contract has no records or texts, so no earlier step can
// fail in its place.
TEST(LocalProductSeed, ASeedHandedNoEndpointRegistryFailsSayingItWasReadTooEarly) {
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"APIs"}, {});
  BootStore store;
  auto seeded = seed_local_product_content(*store, contract, default_seed_hooks(nullptr));
  ASSERT_FALSE(seeded.has_value());
  EXPECT_EQ(fmt_core_error(seeded.error()),
            "Internal error: The API endpoint registry was read before the configuration was known");
  EXPECT_EQ(store.count("APIEndpoint"), "0");
}

TEST(LocalProductSeed, ASecondSeedRewritesEveryElementInPlaceWithANewRevision) {
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"Orlendel"}, {});
  contract.seed_records = product_records();
  // Drops positions 13 to 699, the 684 sections and 3 book structures. That leaves 165 records: 13
  // paths and resources, 2 cohorts and 150 weeks.
  contract.seed_records.erase(contract.seed_records.begin() + 13, contract.seed_records.begin() + 700);
  BootStore store;
  RecordingHooks recorded;
  ASSERT_TRUE(seed_local_product_content(*store, contract, recorded.hooks));
  // Joins the revisions of all weeks into one text, which serves below as the list in which the
  // new revisions are looked up.
  const std::string revisions = "SELECT group_concat(element_revision) FROM \"" + store.table("ORLJourneyWeek") + "\"";
  const std::string before = store.query(revisions);
  ASSERT_TRUE(seed_local_product_content(*store, contract, recorded.hooks));
  EXPECT_EQ(store.count("ORLJourneyWeek"), "150");
  EXPECT_EQ(store.count("ORLStudyPath"), "3");
  const std::string after = store.query(revisions);
  EXPECT_NE(before, after);
  // The inequality above would hold if a single revision had changed, or if the rows merely came
  // back in another order. Searching the old list for each new revision shows that all 150 were
  // replaced.
  EXPECT_EQ(store.query("SELECT COUNT(*) FROM \"" + store.table("ORLJourneyWeek") + "\" WHERE instr('" + before +
                        "', element_revision) > 0"),
            "0")
      << "no revision survives the second seed";
  EXPECT_TRUE(recorded.calls.empty()) << "no APIs dimension, no endpoint step";
}

// The store is opened with plain lower-case names while the contract writes " ems" and "TIME ", so
// the branches are chosen by the trimmed, case-folded match and not by the exact text.
TEST(LocalProductSeed, PaletteAndTimelineAreSeededForTheDimensionsThatAskForThem) {
  BootStore store({"ems", "time", "iam"});
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{" ems", "TIME ", "IAM"}, {});
  RecordingHooks recorded;
  ASSERT_TRUE(seed_local_product_content(*store, contract, recorded.hooks));
  // The contract carries no seed records, so these rows, both `IAMStructure` ones included, come
  // from the palette and timeline steps alone.
  const std::pair<const char*, const char*> counts[] = {{"COLOR", "19"}, {"Moment", "33"},  {"Event", "18"},
                                                        {"Frame", "10"}, {"Timeline", "1"}, {"IAMStructure", "2"}};
  for (const auto& [type, count] : counts) EXPECT_EQ(store.count(type), count) << type;
  // In SQL, joining with `||` gives NULL as soon as one part is NULL, so the comparison also fails
  // if the topic or the owner was left unset.
  const auto structure = store.query("SELECT element_meta_data || '|' || element_topic || '|' || element_owner_id FROM \"" +
                                     store.table("IAMStructure") + "\" WHERE element_id = 'IAM-TIMELINE-1'");
  EXPECT_EQ(structure, R"({"iam_type":"Timeline"}|World Time|system)");
  // The start lies far outside the 32-bit range, so this also shows that the number reaches the
  // address without being cut.
  EXPECT_EQ(store.query("SELECT element_address FROM \"" + store.table("Moment") + "\" WHERE element_id = 'EVT-BigBang'"),
            "[1][A][-435494942168472000.0.1]");
  // An event stores both ends of its span, unlike the study path in the first test, whose start is
  // NULL.
  EXPECT_EQ(store.query("SELECT element_time_start || ',' || element_time_end FROM \"" + store.table("Event") +
                        "\" WHERE element_id = 'EVT-WorldWideWeb'"),
            "681436800,736128000");
  EXPECT_EQ(store.query("SELECT element_meta_data FROM \"" + store.table("Timeline") + "\""), R"({"category":"Timeline"})");
  EXPECT_TRUE(recorded.calls.empty());
}

// The embedded sets need the Communication dimension or the feature word, while the contract's own
// texts run in all three cases. In the second case the list of dimensions is empty: that enables
// all dimension files, yet it does not count as asking for "APIs", so no endpoint call is
// expected.
TEST(LocalProductSeed, QuestionSetsAndMediationTextsRunFirstAndInOrder) {
  struct Case {
    std::vector<std::string> dimensions;
    std::vector<std::string> features;
    bool embedded_question_sets;
  };
  const Case cases[] = {
      {{"Communication"}, {}, true},
      {{}, {" Reference_Question_Sets "}, true},
      {{"Users"}, {}, false},
  };
  for (const auto& c : cases) {
    BootStore store;
    ProductBootContract contract = new_boot_contract(c.dimensions, c.features);
    contract.question_set_templates = {"q1", "q2"};
    contract.mediation_yaml_definitions = {"y1"};
    contract.mediation_json_catalogs = {"j1"};
    contract.seed_records = {seed_element("ORL-PATH-X", "ORLStudyPath", "Orlendel/StudyPaths/X", "StudyPath",
                                          nlohmann::json::object())};
    RecordingHooks recorded;
    // The templates are written before any seed record.
    recorded.hooks.upsert_mediation_json_catalog = [&](StorageState& s, std::string_view t) -> Status {
      // This hook is the last of the text steps, so a record still absent here was absent during
      // the earlier ones too.
      EXPECT_FALSE(s.get_element("ORL-PATH-X", "ORLStudyPath")->has_value());
      return recorded.note("mediation json " + std::string(t));
    };
    ASSERT_TRUE(seed_local_product_content(*store, contract, recorded.hooks));
    std::vector<std::string> expected{"question set q1", "question set q2", "mediation yaml y1", "mediation json j1"};
    // The embedded sets come before the contract's own templates, hence the insertion at the
    // front.
    if (c.embedded_question_sets) expected.insert(expected.begin(), "question sets");
    EXPECT_EQ(recorded.calls, expected);
    EXPECT_TRUE(store->get_element("ORL-PATH-X", "ORLStudyPath")->has_value());
  }
}

// The refused record stands between two good ones, so both halves of the rule can be seen: the
// record before it stays stored, the one after it is not reached. "APIs" is required so that the
// endpoint hook would have been called had the seed gone on.
TEST(LocalProductSeed, TheFirstErrorEndsTheSeedAndKeepsWhatWasWritten) {
  BootStore store;
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"APIs"}, {});
  contract.seed_records = {
      seed_element("ORL-PATH-A", "ORLStudyPath", "Orlendel/StudyPaths/A", "StudyPath", nlohmann::json::object()),
      seed_element("EVT-X", "Event", "MMT:0", "History", nlohmann::json{{"Start", 1}}),
      seed_element("ORL-PATH-B", "ORLStudyPath", "Orlendel/StudyPaths/B", "StudyPath", nlohmann::json::object()),
  };
  RecordingHooks recorded;
  auto seeded = seed_local_product_content(*store, contract, recorded.hooks);
  ASSERT_FALSE(seeded.has_value());
  EXPECT_EQ(fmt_core_error(seeded.error()), "Validation error: ElementType 'Event' is not enabled for this product");
  EXPECT_TRUE(store->get_element("ORL-PATH-A", "ORLStudyPath")->has_value());
  EXPECT_FALSE(store->get_element("ORL-PATH-B", "ORLStudyPath")->has_value());
  EXPECT_TRUE(recorded.calls.empty()) << "the endpoint step comes after every record";
  // An absent marker reads as false and not as an error, so after a failed seed the store still
  // counts as unseeded.
  EXPECT_EQ(*is_local_product_seeded(*store), false);
}

// The store enables a dimension the contract does not require: mediation texts are seeded whatever
// the contract's dimensions, but the store must still accept their element types. The ids looked
// up at the end are built from the texts, "family" from the edition key and "t" from the first
// entry of `useCase`.
TEST(LocalProductSeed, TheEnginesOwnStepsSeedQuestionSetsAndMediationTexts) {
  BootStore store(std::set<std::string>{"communication", "vessimar"});
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"Communication"}, {});
  contract.mediation_yaml_definitions = {
      "kind: VessimarEdition\nedition_key: family\nversion: '1'\nname_i18n_key: n\ndescription_i18n_key: d\n"
      "order: 1\n"};
  contract.mediation_json_catalogs = {
      R"({"kind":"VessimarUseCaseTemplateCatalog","editionKey":"family","useCase":["t","1",1,"n","d"]})"};
  const SeedHooks hooks = default_seed_hooks(testing::default_configuration_endpoints());
  ASSERT_TRUE(seed_local_product_content(*store, contract, hooks));
  // The contract has no templates of its own, so these questions and options come from the
  // embedded sets.
  EXPECT_EQ(store.count("CommunicationQuestion"), "19");
  EXPECT_EQ(store.count("CommunicationQuestionOption"), "17");
  EXPECT_TRUE(store->get_element("vessimar-edition-family", "VessimarEdition")->has_value());
  EXPECT_TRUE(store->get_element("vessimar-template-t", "VessimarTemplate")->has_value());
}

TEST(LocalProductSeed, QuestionSetsAndMediationTextsThatCannotBeStoredEndTheSeed) {
  BootStore store;  // without the Communication and Vessimar dimensions
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"Communication"}, {});
  const SeedHooks hooks = default_seed_hooks(testing::default_configuration_endpoints());
  auto seeded = seed_local_product_content(*store, contract, hooks);
  ASSERT_FALSE(seeded.has_value());
  EXPECT_EQ(fmt_core_error(seeded.error()),
            "Validation error: ElementType 'CommunicationQuestionSet' is not enabled for this product");
  // With both lists empty the question-set step is skipped and the YAML text is the first thing
  // handled. Its error is about the missing field and not about a type that is not enabled, so the
  // text is parsed before anything is stored.
  contract = new_boot_contract({}, {});
  contract.mediation_yaml_definitions = {"kind: VessimarEdition"};
  EXPECT_EQ(fmt_core_error(seed_local_product_content(*store, contract, hooks).error()),
            "Internal error: Failed to parse VessimarEdition YAML: missing field `edition_key` at line 1 column 1");
}

TEST(LocalProductSeed, TheMarkerCountsOnlyWhenItIsExactlyTrue) {
  BootStore store;
  EXPECT_EQ(*is_local_product_seeded(*store), false);
  // The marker is compared as it stands, without the trimming and case folding that contract lists
  // get: " true" and "TRUE" both leave the store unseeded. Each round overwrites the value of the
  // one before.
  for (const char* text : {"TRUE", " true", "1", "false"}) {
    ASSERT_TRUE(store->set_engine_metadata(kLocalProductSeedKey, text));
    EXPECT_EQ(*is_local_product_seeded(*store), false) << text;
  }
  ASSERT_TRUE(mark_local_product_seeded(*store));
  EXPECT_EQ(*is_local_product_seeded(*store), true);
  // The key is spelled out here and not taken from the constant, so changing the constant fails
  // this test; stores already seeded under the old key would otherwise count as unseeded.
  EXPECT_EQ(store.query("SELECT metadata_value FROM engine_metadata WHERE metadata_key = 'local_product_seed_completed'"), "true");
}

// Uses the overload that takes the managed state, which holds the boot-work lock for the whole
// seed. The four seeds therefore run one after another, and each later one rewrites what the first
// stored.
TEST(LocalProductSeed, SeedsThroughTheManagedStateRunOneAtATime) {
  BootStore store;
  ProductBootContract contract = new_boot_contract(std::vector<std::string>{"Orlendel"}, {});
  contract.seed_records = study_catalogue_records();
  ProductBootContractState state(std::move(contract));
  RecordingHooks recorded;
  std::vector<std::thread> seeds;
  // Sized before the threads start, so the references they hold stay valid; each thread writes
  // only its own slot, and the slots are read after all have been joined.
  std::vector<Status> outcomes(4);
  for (auto& outcome : outcomes) {
    seeds.emplace_back([&] { outcome = seed_local_product_content(state, *store, recorded.hooks); });
  }
  for (auto& t : seeds) t.join();
  for (const auto& outcome : outcomes) EXPECT_TRUE(outcome.has_value()) << fmt_core_error(outcome.error());
  // Ten and not forty, since a repeated seed rewrites elements under the same ids.
  EXPECT_EQ(store.count("ORLResource"), "10");
}

}  // namespace
}  // namespace fellgrove
