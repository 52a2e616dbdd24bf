// The boot sequence: its exact events and pauses on an empty store, the outcome lines, the
// failures of the endpoint step and of loading, items reported "failed", and a sink that stops
// accepting events.

#include "boot/boot_sequence.hpp"

#include <regex>

#include <gtest/gtest.h>

#include "book_reader/section_index.hpp"
#include "book_reader/section_search.hpp"
#include "book_reader/tests/reader_fixture.hpp"
#include "boot/tests/boot_fixture.hpp"
#include "config/app_config.hpp"
#include "element/attribute_envelope.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"

namespace fellgrove {
namespace {

using testing::BootStore;
using testing::RecordedHooks;
using testing::RecordingSink;

std::shared_ptr<const ProductBootContract> contract_of(std::vector<std::string> dimensions) {
  return std::make_shared<const ProductBootContract>(new_boot_contract(dimensions, {}));
}

// The names are out of byte order on purpose of the checks: the events must come back sorted,
// starting with APIs and ending with Veyrith. "APIs" being present also makes the endpoint step
// run.
const std::vector<std::string> kProduct = {"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel"};

// "step <id> <status> <index>/<total>" or "element <step> <type> <id> <status>".
std::vector<std::string> summary(const RecordingSink& sink) {
  // Flattens the recorded events, in sending order, into lines that whole-list comparisons can
  // use. Step lines carry the position and total; element lines leave out the icon, which another
  // test checks separately.
  std::vector<std::string> lines;
  for (const auto& e : sink.sent) {
    const auto& p = e.payload;
    if (e.event == kEngineInitStepEvent) {
      lines.push_back(fmt::format("step {} {} {}/{}", p["step_id"].get<std::string>(), p["status"].get<std::string>(),
                                  p["step_index"].get<std::uint64_t>(), p["total_steps"].get<std::uint64_t>()));
    } else {
      // Whatever is not a step event must be an element event whose label repeats its id. These
      // checks do not abort, so a wrong event still yields a line and the later comparison shows
      // where it stood.
      EXPECT_EQ(e.event, kEngineInitElementEvent);
      EXPECT_EQ(p["label"], p["element_id"]);
      lines.push_back(fmt::format("element {} {} {} {}", p["step_id"].get<std::string>(),
                                  p["element_type"].get<std::string>(), p["element_id"].get<std::string>(),
                                  p["status"].get<std::string>()));
    }
  }
  return lines;
}

// Brackets the given element lines between the start and end of one step. Both ends carry the same
// index, counted from 1, out of a fixed total of six.
std::vector<std::string> steps_around(const std::string& step_id, std::uint64_t index,
                                      std::vector<std::string> inside = {}) {
  std::vector<std::string> lines{fmt::format("step {} started {}/6", step_id, index)};
  lines.insert(lines.end(), inside.begin(), inside.end());
  lines.push_back(fmt::format("step {} completed {}/6", step_id, index));
  return lines;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Checks the newest log entry only. The pattern must match the whole message, because
// `regex_match` does not accept a partial match.
void expect_last_log(LogState& log, LogLevel level, const std::string& pattern) {
  const auto entries = log.snapshot();
  // Guards `back()`, which is undefined on an empty list. The assertion leaves only this helper,
  // so the calling test goes on after a failure.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().level, level);
  EXPECT_TRUE(std::regex_match(entries.back().message, std::regex(pattern))) << entries.back().message;
}

TEST(BootSequence, AnEmptyStoreGivesTheSixStepsTheSevenDimensionsAndOneEventPerLoadedType) {
  BootStore store;
  RecordingSink sink;
  RecordedHooks recorded;
  // The endpoint step writes one endpoint element, which the load then meets.
  recorded.hooks.ensure_endpoints = [](StorageState& s) {
    return s.insert_element(new_element("API-ONE", "APIEndpoint", "[1]", nlohmann::json::object()));
  };
  LogState log;
  auto outcome = run_boot_sequence(sink, store.store(), log, contract_of(kProduct), recorded.hooks);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();

  // Dimension events use "Dimension" as their element type and the dimension's name as their id.
  const auto dimension = [](const char* name) { return fmt::format("element dimensions Dimension {} loaded", name); };
  EXPECT_EQ(summary(sink),
            join({steps_around("core", 1),
                  steps_around("dimensions", 2,
                               {dimension("APIs"), dimension("Content"), dimension("IAM"), dimension("Orlendel"),
                                dimension("Settings"), dimension("Users"), dimension("Veyrith")}),
                  steps_around("affinity_matrix", 3),
                  steps_around("elements", 4,
                               {"element elements APIEndpoint APIEndpoint loaded",
                                "element elements IAMStructure IAMStructure loaded",
                                "element elements SystemSetting SystemSetting loaded"}),
                  steps_around("interactive_intelligence", 5), steps_around("ui", 6)}));

  // Payloads keep their field order; labels are the table's, two blanks included.
  EXPECT_EQ(sink.sent[2].payload.dump(),
            R"({"step_id":"dimensions","label":"Initializing Fellgrove  Dimensions","status":"started",)"
            R"("step_index":2,"total_steps":6})");
  // Entries 0 and 1 are the start and end of "core", 2 is the start of "dimensions", so 3 is the
  // first dimension event. Only its field names are compared, which keeps the icon markup out of
  // the expectation.
  const auto& element = sink.sent[3].payload;
  EXPECT_EQ(std::vector<std::string>({"step_id", "element_type", "element_id", "label", "icon", "status"}),
            [&] {
              std::vector<std::string> keys;
              for (const auto& [key, value] : element.items()) keys.push_back(key);
              return keys;
            }());
  // An icon is either inline markup or one of the fallback words for the types met here. The
  // fallback "sun" is left out because it belongs to COLOR, which this run does not report.
  for (const auto& e : sink.sent) {
    if (e.event != kEngineInitElementEvent) continue;
    const std::string icon = e.payload["icon"];
    EXPECT_TRUE(icon.find("<svg") != std::string::npos || icon == "layers" || icon == "aperture" ||
                icon == "settings" || icon == "grid")
        << icon;
  }

  // The 60 ms pause falls between element events, not after the last one: seven dimensions give
  // six pauses and three element types give two. A step without elements has just 240 and 120,
  // which makes 20 pauses in total.
  EXPECT_EQ(recorded.pauses_ms, (std::vector<long>{240, 120,                          // core
                                                   240, 60, 60, 60, 60, 60, 60, 120,  // dimensions
                                                   240, 120,                          // affinity_matrix
                                                   240, 60, 60, 120,                  // elements
                                                   240, 120, 240, 120}));
  // The lines appear in order of work: the configuration first, then the caching of settings, then
  // the load. No line reports a failure, so every setting was cached.
  EXPECT_EQ(recorded.printed,
            (std::vector<std::string>{
                "Boot config loaded: keep_in_background=false, start_fullscreen=false, "
                "user_data_folder=(default documents directory)",
                "Initializing Elements - System Settings (memory cache)...",
                "Initializing Elements - Loading persisted local elements..."}));
  expect_last_log(log, LogLevel::Info, R"(Boot sequence completed successfully in \d+\.\d{3} ms)");
  // A single entry proves that the printed lines above did not reach the log as well.
  EXPECT_EQ(log.snapshot().size(), 1u);

  // The settings and their structure were cached, with a revision each.
  auto version = store->get_element("SYS-SystemVersion", "SystemSetting");
  // The lookup can fail, or succeed without finding the element, so both levels are checked before
  // the element is dereferenced.
  ASSERT_TRUE(version.has_value() && version->has_value());
  // Only the length is pinned, since the revision's text changes from run to run.
  EXPECT_EQ((*version)->element_revision->size(), 36u);
}

// Both runs share one store, so the second meets elements that the first left there. The event
// list must not change, yet each setting is cached anew, as the changed revision shows.
TEST(BootSequence, ASecondRunRepeatsEveryEventWithFreshRevisions) {
  BootStore store;
  LogState log;
  RecordedHooks recorded;
  RecordingSink first;
  ASSERT_TRUE(run_boot_sequence(first, store.store(), log, contract_of(kProduct), recorded.hooks));
  // The revision is copied out before the second run so that the old and new values can be
  // compared.
  const auto revision = (*store->get_element("SYS-Environment", "SystemSetting"))->element_revision;
  RecordingSink second;
  ASSERT_TRUE(run_boot_sequence(second, store.store(), log, contract_of(kProduct), recorded.hooks));
  EXPECT_EQ(summary(first), summary(second));
  EXPECT_NE((*store->get_element("SYS-Environment", "SystemSetting"))->element_revision, revision);
}

// A lost page must not stop the boot's work. The sink refuses one event, after which the run stops
// sending but still completes its steps, and the failure surfaces only in the final result. With
// no endpoint element stored, two element types are reported, so one 60 ms pause fewer than in the
// first test leaves 19 instead of 20.
TEST(BootSequence, AFailedSendIsLoggedOnceAndEndsEveryLaterEventButNotTheWork) {
  struct Case {
    std::size_t fail_at;
    const char* logged;
  };
  // Attempt 1 is the start of "core", a step event. Attempt 4 follows the start and end of "core"
  // and the start of "dimensions", so it is the first element event. The two kinds have different
  // log texts.
  for (const Case c : {Case{1, "Boot step emit failed: the page is gone"},
                       Case{4, "Boot feed emit failed: the page is gone"}}) {
    SCOPED_TRACE(c.fail_at);
    BootStore store;
    LogState log;
    RecordedHooks recorded;
    RecordingSink sink(c.fail_at);
    auto outcome = run_boot_sequence(sink, store.store(), log, contract_of(kProduct), recorded.hooks);
    ASSERT_FALSE(outcome.has_value());
    // The refused event counts as an attempt, so equality means that nothing was tried after it.
    EXPECT_EQ(sink.attempts, c.fail_at) << "no event is attempted after the failure";
    EXPECT_TRUE(std::regex_match(outcome.error(),
                                 std::regex(R"(Boot sequence failed in \d+\.\d{3} ms due to emit error: the page is gone)")))
        << outcome.error();
    const auto entries = log.snapshot();
    // One entry for the refused event and one for the outcome. A repeated send failure would add
    // more entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, c.logged);
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_EQ(entries[1].message, outcome.error());
    // The steps went on: every pause was taken and the settings were cached.
    EXPECT_EQ(recorded.pauses_ms.size(), 19u);
    // Settings are cached in the fourth step, well after the refused event in step one or two, so
    // finding one proves that the work continued.
    EXPECT_TRUE(store->get_element("SYS-KeepInBackground", "SystemSetting")->has_value());
  }
}

// The endpoint step comes first within "elements", and its error ends the walk at once. That order
// is what keeps the settings out of the store here.
TEST(BootSequence, AFailingEndpointStepEndsTheRunBeforeAnySettingIsCached) {
  BootStore store;
  LogState log;
  RecordedHooks recorded;
  recorded.hooks.ensure_endpoints = [](StorageState&) -> Status {
    return fail(CoreError::storage("database is locked"));
  };
  RecordingSink sink;
  // The result wraps the cause in layers: the outcome line with its duration, then the name of the
  // failed work, then the storage error's own text.
  auto outcome = run_boot_sequence(sink, store.store(), log, contract_of(kProduct), recorded.hooks);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_TRUE(std::regex_match(outcome.error(),
                               std::regex(R"(Boot sequence failed in \d+\.\d{3} ms: Failed to ensure embedded API )"
                                          R"(endpoint Elements: Storage error: database is locked)")))
      << outcome.error();
  const auto lines = summary(sink);
  EXPECT_EQ(lines.back(), "step elements started 4/6");
  // Core gives 2 lines, the dimensions 7 elements plus 2 step lines, the affinity matrix 2, and
  // "elements" only its start: 14 lines, with no completed line for the failed step.
  EXPECT_EQ(lines.size(), 2u + 9u + 2u + 1u);
  EXPECT_FALSE(store->get_element("SYS-Environment", "SystemSetting")->has_value());
  expect_last_log(log, LogLevel::Error, R"(Boot sequence failed in .*)");
}

// Runs the real endpoint step inside otherwise recorded hooks, so that no real pause is taken. The
// first half checks that a configured address reaches the stored element, the second that an
// absent registry is an error and not an empty success.
TEST(BootSequence, TheDefaultEndpointStepMirrorsTheRegistryItIsHandedAndFailsWithoutOne) {
  AppConfig configured;
  configured.partner_site_address = "https://partner.example";
  auto registry = api::configured_api_endpoint_registry(configured);
  ASSERT_TRUE(registry.has_value()) << fmt_core_error(registry.error());
  BootStore store;
  LogState log;
  RecordedHooks recorded;
  // Only this one hook is taken from the defaults; the pauses and printed lines stay with the
  // recorder.
  recorded.hooks.ensure_endpoints = default_boot_hooks(BootConfig{}, *registry).ensure_endpoints;
  RecordingSink sink;
  ASSERT_TRUE(run_boot_sequence(sink, store.store(), log, contract_of(kProduct), recorded.hooks));
  // The second argument is an SQL condition. The element's data is a blob, so it is cast to text
  // before LIKE looks for the URL field anywhere inside it. The count comes back as text, hence
  // "1".
  EXPECT_EQ(store.count("APIEndpoint", "element_id = 'APEND-wordpress-orlendel-journey-week' AND "
                                       "CAST(element_data_blob AS TEXT) LIKE "
                                       "'%\"URL\":\"https://partner.example/wp-json/orl/v1/app/journey/week\"%'"),
            "1");

  // A new store is needed, because the first one already holds endpoint elements and the final
  // count of zero would fail.
  BootStore fresh;
  recorded.hooks.ensure_endpoints = default_boot_hooks(BootConfig{}, nullptr).ensure_endpoints;
  RecordingSink none;
  auto outcome = run_boot_sequence(none, fresh.store(), log, contract_of(kProduct), recorded.hooks);
  ASSERT_FALSE(outcome.has_value());
  // Only the end is compared, since the message begins with a duration that varies.
  EXPECT_TRUE(outcome.error().ends_with(": Failed to ensure embedded API endpoint Elements: Internal error: The API "
                                        "endpoint registry was read before the configuration was known"))
      << outcome.error();
  EXPECT_EQ(fresh.count("APIEndpoint"), "0");
}

// The contract decides whether the endpoint step runs. The first contract lacks the dimension, and
// the second names it with blanks and in lower case.
TEST(BootSequence, WithoutAnApisDimensionTheEndpointStepIsNotRun) {
  BootStore store;
  LogState log;
  RecordedHooks recorded;
  bool ensured = false;
  recorded.hooks.ensure_endpoints = [&](StorageState&) -> Status {
    ensured = true;
    return {};
  };
  RecordingSink sink;
  ASSERT_TRUE(run_boot_sequence(sink, store.store(), log, contract_of({"Users", "settings", "IAM"}), recorded.hooks));
  EXPECT_FALSE(ensured);
  // The flag is cleared so that the second check cannot pass on a value left from the first run.
  ensured = false;
  RecordingSink lower;
  ASSERT_TRUE(run_boot_sequence(lower, store.store(), log, contract_of({" apis "}), recorded.hooks));
  EXPECT_TRUE(ensured) << "the dimension is matched trimmed and in any case";
}

// The contract has no "APIs", so the endpoint step is skipped and the error can only come from the
// load. A setting that cannot be cached is printed and passed over, whereas a failed load ends the
// step.
TEST(BootSequence, AStoreThatCannotLoadFailsTheElementsStepAfterReportingEachUncachedSetting) {
  // A folder where the database file should be: nothing can be cached, and loading cannot open it.
  BootStore store(testing::kProductDimensions, /*open=*/false);
  std::filesystem::create_directories(store->database_path());
  LogState log;
  RecordedHooks recorded;
  RecordingSink sink;
  auto outcome = run_boot_sequence(sink, store.store(), log, contract_of({"Settings", "IAM"}), recorded.hooks);
  ASSERT_FALSE(outcome.has_value());
  // The text is searched for and not matched in full, because a duration stands before it and the
  // cause after it.
  EXPECT_NE(outcome.error().find(": Failed to load local elements from storage: Storage error: "), std::string::npos)
      << outcome.error();
  EXPECT_EQ(recorded.printed[1], "Initializing Elements - System Settings (memory cache)...");
  const std::string cause = "Storage error: Failed to open database \"" + store->database_path().string() +
                            "\": unable to open database file";
  EXPECT_EQ(recorded.printed[2], "Failed to persist System Setting SystemVersion: " + cause);
  EXPECT_EQ(recorded.printed[6], "Failed to persist System Setting KeepInBackground: " + cause);
  EXPECT_EQ(recorded.printed[7], "Failed to cache System Settings IAM structure in memory: " + cause);
  EXPECT_EQ(recorded.printed.back(), "Initializing Elements - Loading persisted local elements...");
  // The outcomes noted while caching are not sent when the load fails, so the step's start remains
  // the last event.
  EXPECT_EQ(summary(sink).back(), "step elements started 4/6") << "no element event of the elements step";
}

TEST(BootSequence, ASettingThatCannotBeCachedIsReportedFailedWhileTheRunSucceeds) {
  // Only IAM is enabled: every system setting is refused, their structure is cached.
  BootStore store({"iam"});
  LogState log;
  RecordedHooks recorded;
  RecordingSink sink;
  ASSERT_TRUE(run_boot_sequence(sink, store.store(), log, contract_of({"IAM"}), recorded.hooks));
  const auto lines = summary(sink);
  const std::vector<std::string> elements(lines.begin() + 8, lines.begin() + 10);
  EXPECT_EQ(elements, (std::vector<std::string>{"element elements IAMStructure IAMStructure loaded",
                                                 "element elements SystemSetting SystemSetting failed"}));
  EXPECT_EQ(recorded.printed[2],
            "Failed to persist System Setting SystemVersion: Validation error: ElementType 'SystemSetting' is not "
            "enabled for this product");
}

// The contract's names select the dimensions to report, each at most once.
TEST(BootSequence, DimensionsFollowTheContractOnce) {
  struct Case {
    std::vector<std::string> required;
    std::size_t dimension_events;
  };
  // An empty list gives 26 events and not zero. Three spellings of one name collapse to a single
  // event, and names that match no dimension give none without failing the run.
  for (const auto& c : {Case{{}, 26}, Case{{"Users", "users", " USERS "}, 1}, Case{{"Nowhere", "Atlantis"}, 0}}) {
    BootStore store;
    LogState log;
    RecordedHooks recorded;
    RecordingSink sink;
    ASSERT_TRUE(run_boot_sequence(sink, store.store(), log, contract_of(c.required), recorded.hooks));
    std::size_t dimensions = 0;
    // The prefix counts element lines only; the step's own lines begin with "step dimensions".
    for (const auto& line : summary(sink)) dimensions += line.starts_with("element dimensions ") ? 1 : 0;
    EXPECT_EQ(dimensions, c.dimension_events);
  }
}

// Six steps with a start and an end make 12 events, and the single dimension "Users" makes 13. The
// dimensions step needs no store, and the missing store is not an error.
TEST(BootSequence, WithoutAStoreTheElementsStepOnlyReportsItsStartAndEnd) {
  LogState log;
  RecordedHooks recorded;
  RecordingSink sink;
  ASSERT_TRUE(run_boot_sequence(sink, nullptr, log, contract_of({"Users"}), recorded.hooks));
  EXPECT_EQ(summary(sink).size(), 13u);
}

// "Note" is first failed and then reported good, and must stay failed. Names differing in case are
// separate types, and capitals sort before small letters, so "Note" comes before "note".
TEST(BootSequence, TypeOutcomesKeepAFailureAndOrderTypesByByteValue) {
  TypeOutcomes outcomes;
  note_type_outcome(outcomes, "note", false);
  note_type_outcome(outcomes, "Note", true);
  note_type_outcome(outcomes, "Note", false);
  note_type_outcome(outcomes, "Alpha", false);
  EXPECT_EQ(outcomes, (TypeOutcomes{{"Alpha", false}, {"Note", true}, {"note", false}}));
}

// Checks through a build counter that the index is made during the load and then reused by the
// search, not made a second time.
TEST(BootSequence, TheLoadIndexesTheStoredBookSectionsSoTheFirstSearchBuildsNothing) {
  BootStore store;
  // Sections stored by an earlier run: nothing of this run has indexed them.
  const std::vector<SeedRecord> seeds = testing::small_library();
  std::vector<Element> elements;
  for (const SeedRecord& record : seeds) elements.push_back(*seed_record_element(record));
  ASSERT_TRUE(store->save_elements_batch(elements));
  ASSERT_TRUE(store->set_engine_metadata(kAcimSeedVersionKey, kReferenceSeedVersion));
  // This reference stays on the store's own cache, so the counts read after the run and the search
  // come from the same object.
  SectionIndexCache& cache = store->derived_cache<SectionIndexCache>();
  // Saving the sections must not have built the index already, or the later count of 1 would say
  // nothing about the boot.
  ASSERT_EQ(cache.builds(), 0u);

  RecordingSink sink;
  RecordedHooks recorded;
  // The hook has to be set here, because the default hooks leave it to the program.
  recorded.hooks.index_loaded_elements = refresh_section_index;
  LogState log;
  ASSERT_TRUE(run_boot_sequence(sink, store.store(), log, contract_of(kProduct), recorded.hooks).has_value());
  EXPECT_EQ(cache.builds(), 1u);

  const SecretBytes key = testing::random_key();
  auto hits = reader_search_sections(*store, seeds, "lantern", {}, "reader", key.span(), kSearchCommandLimit);
  ASSERT_TRUE(hits) << fmt_core_error(hits.error());
  EXPECT_EQ(hits->size(), 3u);
  // Still one build after the search, so the search used the index from the load. It covers all
  // six sections, although only three match the word.
  EXPECT_EQ(cache.builds(), 1u);
  EXPECT_EQ(cache.sections_indexed(), 6u);
}

}  // namespace
}  // namespace fellgrove
