// One week's page end to end: `load_seralune_week` through the dispatcher's road (session
// check, saved credentials, the partner request with its call records, the reply read into its
// record, the discussion and journal mirrors, the local syllabus, the reply written as JSON)
// against a loopback server answering a week of 200 comments (posts with nested replies) and
// 50 of the member's journal entries; beside it, a bare libcurl request for the same bytes in
// the same run. The interesting figure is the ratio of the two.

#include <string>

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

void BM_BareRequestOfTheSameBytes(benchmark::State& state) {
  solvenar::bench::bare_get(state, server().url("/wp-json/orl/v1/app/journey/week?cohort_id=2026-september&week_number=3"));
}
BENCHMARK(BM_BareRequestOfTheSameBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
