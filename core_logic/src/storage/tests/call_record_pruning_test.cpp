// The store keeps the call records of the last 90 days, at most the latest 20,000 pairs, each
// request with its response, and removes the rest in one transaction.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "storage/call_record_pruning.hpp"
#include "storage/call_record_types.hpp"
#include "storage/tests/store_fixture.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove {
namespace {

using namespace std::chrono_literals;
using testing::open_records_store;

// Call ages are counted back from this instant and the pruning is given the same one, so the
// results do not depend on the day of the run.
const timefmt::Instant kNow = *timefmt::parse_rfc3339("2026-12-17T12:00:00+00:00");

// A store in a folder of its own. The folder is declared first and so destroyed last, after this
// object has released the store that uses it.
struct RecordsStore {
  testing::TempFolder folder;
  std::shared_ptr<StorageState> store = open_records_store(folder.path());

  void add(const std::vector<Element>& elements) { ASSERT_TRUE(store->save_elements_batch(elements)); }
  std::string table(std::string_view type) const { return store->durable_table_spec(type).table_name; }
  // The correlation ids of the stored rows of a type, in their stored order.
  std::vector<std::string> stored(std::string_view type) {
    // Reads the file over a separate connection, so the answer shows the rows themselves and not
    // what the store holds in memory.
    testing::RawDatabase raw(store->database_path());
    std::vector<std::string> ids;
    for (const std::string& id : raw.column(fmt::format("SELECT element_id FROM \"{}\" ORDER BY rowid", table(type)))) {
      // Drops the seven characters before the correlation id, so "APIReq-a" gives "a" and a
      // request compares equal to its response. A shorter id would make substr throw.
      ids.push_back(id.substr(7));
    }
    return ids;
  }
};

struct Call {
  std::string correlation;
  std::chrono::hours age;
  bool answered = true;
};

struct PruneCase {
  const char* name;
  std::vector<Call> calls;  // in the order they were stored
  CallRecordLimits limits;
  std::vector<std::string> kept;
};

TEST(CallRecordPruning, KeepsTheLatestPairsOfTheLastNinetyDays) {
  const CallRecordLimits small_cap{24h * 90, 2};
  // In the case with the clock set back, "c" is 100 days old but was stored after "b", which is
  // one hour old. The cut falls before "b", the first call young enough, so "a" goes and "c"
  // stays. In the waiting case "c" has no response, yet it takes one of the two places under the
  // cap and "a" has to go.
  const PruneCase cases[] = {
      {"older than 90 days go, younger stay",
       {{"a", 24h * 200}, {"b", 24h * 91}, {"c", 24h * 89}, {"d", 0h}}, {}, {"c", "d"}},
      {"every call too old", {{"a", 24h * 120}, {"b", 24h * 95}}, {}, {}},
      {"beyond the cap the oldest go", {{"a", 3h}, {"b", 2h}, {"c", 1h}, {"d", 0h}}, small_cap, {"c", "d"}},
      {"the stored order decides, not a clock set back",
       {{"a", 24h * 100}, {"b", 1h}, {"c", 24h * 100}, {"d", 0h}}, {}, {"b", "c", "d"}},
      {"a call still waiting for its response is among the latest",
       {{"a", 2h}, {"b", 1h}, {"c", 0h, false}}, small_cap, {"b", "c"}},
      {"nothing to remove", {{"a", 1h}}, {}, {"a"}},
  };
  for (const PruneCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordsStore records;
    std::vector<Element> elements;
    for (const Call& call : c.calls) {
      for (Element& e : testing::call_record_pair(call.correlation, kNow - call.age, call.answered)) elements.push_back(std::move(e));
    }
    records.add(elements);

    auto pruned = prune_call_records(*records.store, kNow, c.limits);
    ASSERT_TRUE(pruned) << fmt_core_error(pruned.error());
    EXPECT_EQ(records.stored(kApiRequestType), c.kept);
    // The expected responses follow from the case: those of the kept calls that had one. With "b"
    // and "c" kept and "c" unanswered, only "b" is left.
    std::vector<std::string> answered;
    for (const Call& call : c.calls) {
      if (call.answered && std::ranges::find(c.kept, call.correlation) != c.kept.end()) {
        answered.push_back(call.correlation);
      }
    }
    EXPECT_EQ(records.stored(kApiResponseType), answered);
    EXPECT_EQ(pruned->requests_removed, static_cast<std::int64_t>(c.calls.size() - c.kept.size()));
  }
}

TEST(CallRecordPruning, KeepsTheNewestTwentyThousandPairsByDefault) {
  RecordsStore records;
  std::vector<Element> elements;
  constexpr int kStored = 20'003;
  for (int i = 0; i < kStored; ++i) {
    // Every pair is one hour old, so age removes nothing and only the cap is at work.
    for (Element& e : testing::call_record_pair(fmt::format("{:05}", i), kNow - 1h)) elements.push_back(std::move(e));
  }
  records.add(elements);

  auto pruned = prune_call_records(*records.store, kNow);
  ASSERT_TRUE(pruned) << fmt_core_error(pruned.error());
  // 20,003 pairs are three over the cap, so "00000" to "00002" go and "00003" becomes the first.
  EXPECT_EQ(pruned->requests_removed, 3);
  EXPECT_EQ(pruned->responses_removed, 3);
  const std::vector<std::string> requests = records.stored(kApiRequestType);
  ASSERT_EQ(requests.size(), 20'000u);
  EXPECT_EQ(requests.front(), "00003");
  EXPECT_EQ(requests.back(), fmt::format("{:05}", kStored - 1));
  EXPECT_EQ(records.stored(kApiResponseType), requests);
}

TEST(CallRecordPruning, ARefusedRemovalLeavesEveryRecord) {
  RecordsStore records;
  std::vector<Element> elements = testing::call_record_pair("old", kNow - 24h * 100);
  for (Element& e : testing::call_record_pair("new", kNow)) elements.push_back(std::move(e));
  records.add(elements);
  {
    // The responses go first; a refusal at the requests must bring them back.
    testing::RawDatabase raw(records.store->database_path());
    // The trigger is stored in the database file, so it also stops deletes made over the store's
    // own connection. ABORT undoes just the failing statement; deletes made before it come back
    // only when the whole transaction is rolled back.
    raw.exec(fmt::format("CREATE TRIGGER refuse BEFORE DELETE ON \"{}\" BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         records.table(kApiRequestType)));
  }

  auto pruned = prune_call_records(*records.store, kNow);
  ASSERT_FALSE(pruned);
  EXPECT_NE(pruned.error().message.find("refused"), std::string::npos) << fmt_core_error(pruned.error());
  EXPECT_EQ(records.stored(kApiRequestType), (std::vector<std::string>{"old", "new"}));
  EXPECT_EQ(records.stored(kApiResponseType), (std::vector<std::string>{"old", "new"}));
}

TEST(CallRecordPruning, TheCacheKeepsNoCallRecordAndAReadStillFindsIt) {
  RecordsStore records;
  const std::vector<Element> pair = testing::call_record_pair("c1", kNow);
  // The request goes in through the single insert and its response through the batch; another
  // request follows after the load, so a record cached on any of these ways would show in the
  // snapshot.
  ASSERT_TRUE(records.store->insert_element(pair[0]));
  records.add({pair[1]});
  ASSERT_TRUE(records.store->load_persisted_elements());
  ASSERT_TRUE(records.store->insert_element(testing::call_record_pair("c2", kNow)[0]));

  auto snapshot = records.store->storage_snapshot();
  ASSERT_TRUE(snapshot);
  for (const auto& [key, element] : snapshot->elements) EXPECT_FALSE(is_call_record_type(element.element_type)) << key;
  for (const Element& element : pair) {
    auto found = records.store->get_element(element.element_id, element.element_type);
    ASSERT_TRUE(found && found->has_value()) << element.element_id;
    EXPECT_EQ((*found)->element_data_blob, element.element_data_blob);
  }
  // Runs after the reads above, so it also shows that finding a record in the database did not put
  // it in the cache.
  EXPECT_TRUE(records.store->cached_elements_of_type(kApiRequestType)->empty());
}

}  // namespace
}  // namespace fellgrove
