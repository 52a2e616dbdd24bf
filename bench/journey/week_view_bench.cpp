// One week's page end to end: `load_seralune_week` through the dispatcher's road (session
// check, saved credentials, the partner request with its call records, the reply read into its
// record, the discussion and journal mirrors, the local syllabus, the reply written as JSON)
// against a loopback server answering a week of 200 comments (posts with nested replies) and
// 50 of the member's journal entries; beside it, in the same run, the floor that does the same
// required work: a bare libcurl request for the same bytes plus writing the same 250 rows in one
// SQLite transaction. The interesting figure is the ratio of the two.

#include <sqlite3.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/partner_bench_program.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using nlohmann::json;
constexpr const char* kCohort = "2026-september";

// 50 posts, each with a reply that has a reply that has a reply: 200 comments in all.
std::string week_reply() {
  json discussions = json::array();
  std::int64_t n = 0;
  auto comment = [&](const std::string& parent) {
    ++n;
    return json{{"id", "c-" + std::to_string(n)}, {"parentId", parent}, {"cohortId", kCohort}, {"weekNumber", 3},
                {"authorId", 3 + n % 5}, {"authorName", "Member " + std::to_string(n % 7)},
                {"authorAvatarUrl", "https://example.org/a/" + std::to_string(n % 7) + ".png"},
                {"body", "A thought on this week's lessons, number " + std::to_string(n) +
                             ", written at some length so the body is of a usual size for a discussion."},
                {"createdAt", 1789200000 + n}, {"replies", json::array()}};
  };
  for (int post = 0; post < 50; ++post) {
    json top = comment("");
    json first = comment(top["id"]);
    json second = comment(first["id"]);
    json third = comment(second["id"]);
    second["replies"].push_back(std::move(third));
    first["replies"].push_back(std::move(second));
    top["replies"].push_back(std::move(first));
    discussions.push_back(std::move(top));
  }
  json journals = json::array();
  for (int e = 1; e <= 50; ++e) {
    journals.push_back({{"id", "j-" + std::to_string(e)}, {"cohortId", kCohort}, {"weekNumber", 3},
                        {"lessonNumber", 11 + e % 4}, {"authorName", "Demo Student"},
                        {"body", "Journal entry " + std::to_string(e) + ": what the lesson opened today."},
                        {"emotion", "calm"}, {"audioDataUrl", ""}, {"audioFileId", ""}, {"isPublic", e % 2 == 0},
                        {"canEdit", true}, {"createdAt", 1789200000 + e}, {"updatedAt", 1789200000 + e}});
  }
  return json{{"discussions", discussions}, {"journals", journals}, {"resources", json::array()},
              {"completedLessonNumbers", {11, 12}}}
      .dump();
}

fellgrove::testing::LoopbackHttpServer& server() {
  static const std::string body = week_reply();
  static fellgrove::testing::LoopbackHttpServer instance([](const fellgrove::testing::RecordedRequest&) {
    fellgrove::testing::ScriptedResponse response;
    response.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    response.body = body;
    return response;
  });
  return instance;
}

void BM_LoadWeekThroughTheDispatcher(benchmark::State& state) {
  solvenar::bench::PartnerBenchProgram program(server().url(""));
  program.run(state, "load_seralune_week", {{"cohortId", kCohort}, {"weekNumber", 3}});
}
BENCHMARK(BM_LoadWeekThroughTheDispatcher)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr const char* kWeekPath = "/wp-json/orl/v1/app/journey/week?cohort_id=2026-september&week_number=3";

void BM_BareRequestOfTheSameBytes(benchmark::State& state) { solvenar::bench::bare_get(state, server().url(kWeekPath)); }
BENCHMARK(BM_BareRequestOfTheSameBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

// One row per mirrored record (every comment with its replies, every journal entry) in a WAL
// database, in two tables shaped as the store's element tables are (its fourteen columns, the
// id as primary key) with the six indexes that the store gives every such table.
class RowFloor {
 public:
  explicit RowFloor(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    for (const char* table : {"comments", "journals"}) {
      const std::string t = table;
      const std::string schema =
          "CREATE TABLE " + t + " (element_id TEXT PRIMARY KEY, element_type TEXT NOT NULL, element_address TEXT,"
          " element_topic TEXT, element_data_blob BLOB, element_key TEXT, element_owner_id TEXT, element_origin TEXT,"
          " element_revision TEXT, element_meta_data TEXT, element_crdt_data BLOB, element_crdt_sync_time INTEGER,"
          " element_time_start INTEGER, element_time_end INTEGER);"
          "CREATE INDEX " + t + "_topic ON " + t + "(element_topic);"
          "CREATE INDEX " + t + "_owner ON " + t + "(element_owner_id);"
          "CREATE INDEX " + t + "_owner_topic ON " + t + "(element_owner_id, element_topic);"
          "CREATE INDEX " + t + "_metadata ON " + t + "(element_meta_data);"
          "CREATE INDEX " + t + "_owner_metadata ON " + t + "(element_owner_id, element_meta_data);"
          "CREATE INDEX " + t + "_time ON " + t + "(element_time_start, element_time_end);";
      sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      const std::string sql = "INSERT OR REPLACE INTO " + t +
                              " (element_id, element_type, element_address, element_topic, element_data_blob,"
                              " element_owner_id, element_origin, element_revision, element_meta_data)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
      sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert, nullptr);
      inserts_.push_back(insert);
    }
  }
  ~RowFloor() {
    for (sqlite3_stmt* insert : inserts_) sqlite3_finalize(insert);
    sqlite3_close(db_);
  }
  RowFloor(const RowFloor&) = delete;
  RowFloor& operator=(const RowFloor&) = delete;

  // The records of one week reply as rows.
  void take(const json& reply) {
    std::vector<std::pair<const json*, std::size_t>> records;
    auto walk = [&](auto& self, const json& comment) -> void {
      records.emplace_back(&comment, 0);
      for (const auto& reply : comment["replies"]) self(self, reply);
    };
    for (const auto& discussion : reply["discussions"]) walk(walk, discussion);
    for (const auto& entry : reply["journals"]) records.emplace_back(&entry, 1);
    for (const auto& [record, table] : records) {
      const std::string id = (*record)["id"];
      const char* type = table == 0 ? "ORLJourneyComment" : "ORLJourneyJournalEntry";
      rows_.push_back({{"ORL-JOURNEY-" + id, type, "Orlendel/Journey/" + std::string(kCohort) + "/Weeks/3/" + id,
                        kCohort, record->dump(), "ORL-COHORT-" + std::string(kCohort), "ORL-WEEK-2026-september-03",
                        "00000000-0000-4000-8000-000000000000",
                        R"({"category":"SeraluneDiscussion","remoteSynced":true,"source":"wordpress"})"},
                       table});
    }
  }

  bool write_all() {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    for (const auto& [row, table] : rows_) {
      sqlite3_stmt* insert = inserts_[table];
      for (int k = 0; k < 9; ++k) {
        sqlite3_bind_text(insert, k + 1, row[k].data(), static_cast<int>(row[k].size()), SQLITE_STATIC);
      }
      if (sqlite3_step(insert) != SQLITE_DONE) return false;
      sqlite3_reset(insert);
    }
    return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  std::size_t size() const { return rows_.size(); }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> inserts_;
  std::vector<std::pair<std::array<std::string, 9>, std::size_t>> rows_;
};

void BM_FloorRequestAndRowsOfTheWeek(benchmark::State& state) {
  fellgrove::testing::TempFolder folder;
  RowFloor floor((folder.path() / "floor.db").string());
  floor.take(json::parse(week_reply()));
  solvenar::bench::BareClient client;
  for (auto _ : state) {
    auto body = client.get(server().url(kWeekPath));
    if (!body || !floor.write_all()) state.SkipWithError("floor failed");
    benchmark::DoNotOptimize(body);
  }
  state.counters["rows"] = static_cast<double>(floor.size());
}
BENCHMARK(BM_FloorRequestAndRowsOfTheWeek)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
