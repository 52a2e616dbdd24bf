// The cohort feed and the messages end to end: `load_seralune_feed` (60, 600 and 2,000 feed
// items, each with three replies, one of them answered, and 10 recent uploads) and `load_seralune_messages` (200
// messages) through the dispatcher's road (session check, saved credentials, the partner
// request with its call records, the reply read into its record and written as JSON) against a
// loopback server; beside each, a bare libcurl request for the same bytes in the same run. The
// interesting figures are the ratio of each pair, and how the feed's time grows with its size
// against how the bare request's grows.

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/partner_bench_program.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using nlohmann::json;
constexpr const char* kCohort = "2026-september";
constexpr const char* kFeedPath = "/wp-json/orl/v1/app/journey/feed?cohort_id=2026-september&limit=60";
constexpr int kFeedSizes[] = {60, 600, 2000};
constexpr const char* kMessagesPath = "/wp-json/orl/v1/app/journey/messages?cohort_id=2026-september";

json reply(std::int64_t n, const std::string& parent) {
  return {{"id", "r-" + std::to_string(n)}, {"parentId", parent}, {"cohortId", kCohort}, {"weekNumber", 0},
          {"authorId", 3 + n % 9}, {"authorName", "Member " + std::to_string(n % 9)},
          {"authorAvatarUrl", "https://example.org/a/" + std::to_string(n % 9) + ".png"},
          {"body", "A reply to the post, number " + std::to_string(n) + ", of a usual length for a reply."},
          {"createdAt", 1789200000 + n}, {"replies", json::array()}};
}

std::string feed_reply(int count) {
  json items = json::array();
  std::int64_t n = 0;
  for (int i = 0; i < count; ++i) {
    const std::string id = "admin-post-" + std::to_string(i);
    json replies = json::array();
    for (int r = 0; r < 3; ++r) replies.push_back(reply(++n, id));
    replies[0]["replies"].push_back(reply(++n, replies[0]["id"]));
    items.push_back({{"id", id}, {"kind", i % 3 == 0 ? "admin" : "journal"}, {"title", "Week " + std::to_string(i % 75 + 1)},
                     {"parentId", ""}, {"authorId", 1 + i % 10}, {"authorName", "Author " + std::to_string(i % 10)},
                     {"authorAvatarUrl", "https://example.org/a/" + std::to_string(i % 10) + ".png"},
                     {"body", "A feed post of the cohort, number " + std::to_string(i) +
                                  ", written at the length of a short announcement or a shared journal entry."},
                     {"tag", i % 2 == 0 ? "announcement" : ""}, {"cohortId", kCohort}, {"weekNumber", i % 75 + 1},
                     {"lessonNumber", i % 365}, {"createdAt", 1789200000 + i * 60},
                     {"permalink", "https://example.org/seralune/feed/" + id + "/"}, {"canEdit", i % 4 == 0},
                     {"replies", replies}, {"audioDataUrl", ""}, {"audioFileId", ""}});
  }
  json uploads = json::array();
  for (int u = 0; u < 10; ++u) {
    uploads.push_back({{"id", "res-" + std::to_string(u)}, {"kind", "document"}, {"label", "Reading notes"},
                       {"description", "Notes for this week's lessons."},
                       {"url", "https://example.org/notes/" + std::to_string(u)}, {"resourceType", "document"},
                       {"weekNumber", u + 1}, {"lessonNumber", 0}, {"sortOrder", u}, {"updatedAt", 1789200000 + u}});
  }
  return json{{"items", items}, {"recentUploads", uploads}}.dump();
}

std::string messages_reply() {
  json messages = json::array();
  for (int m = 0; m < 200; ++m) {
    const bool group = m % 4 == 0;
    messages.push_back({{"id", "msg-" + std::to_string(m)}, {"cohortId", kCohort}, {"senderId", m % 2 == 0 ? 2 : 3 + m % 8},
                        {"senderName", "Member " + std::to_string(m % 8)}, {"recipientId", group ? 0 : 2},
                        {"recipientName", group ? "Morning Readers" : "Demo Student"},
                        {"recipientType", group ? "group" : "direct"}, {"studyGroupId", group ? "group-401" : ""},
                        {"studyGroupName", group ? "Morning Readers" : ""},
                        {"body", "A message of an everyday length, number " + std::to_string(m) + ", about the week."},
                        {"createdAt", 1789200000 + m * 30}, {"readAt", m % 3 == 0 ? 0 : 1789200000 + m * 30 + 5}});
  }
  return json{{"currentUserId", 2}, {"messages", messages}}.dump();
}

// One loopback site per feed size (the partner answers with more items than the limit asks for
// when it has them); every site answers the messages alike.
fellgrove::testing::LoopbackHttpServer& server(int feed_items = kFeedSizes[0]) {
  static const std::string messages = messages_reply();
  static std::map<int, std::unique_ptr<fellgrove::testing::LoopbackHttpServer>> sites;
  auto& site = sites[feed_items];
  if (!site) {
    site = std::make_unique<fellgrove::testing::LoopbackHttpServer>(
        [feed = feed_reply(feed_items)](const fellgrove::testing::RecordedRequest& request) {
          fellgrove::testing::ScriptedResponse response;
          response.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
          response.body = request.target.starts_with("/wp-json/orl/v1/app/journey/feed") ? feed : messages;
          return response;
        });
  }
  return *site;
}

void feed_sizes(benchmark::internal::Benchmark* bench) {
  for (int count : kFeedSizes) bench->Arg(count);
}

void BM_LoadFeedThroughTheDispatcher(benchmark::State& state) {
  solvenar::bench::PartnerBenchProgram program(server(static_cast<int>(state.range(0))).url(""));
  program.run(state, "load_seralune_feed", {{"cohortId", kCohort}, {"limit", 60}});
}
BENCHMARK(BM_LoadFeedThroughTheDispatcher)->Apply(feed_sizes)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareFeedRequestOfTheSameBytes(benchmark::State& state) {
  solvenar::bench::bare_get(state, server(static_cast<int>(state.range(0))).url(kFeedPath));
}
BENCHMARK(BM_BareFeedRequestOfTheSameBytes)->Apply(feed_sizes)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadMessagesThroughTheDispatcher(benchmark::State& state) {
  solvenar::bench::PartnerBenchProgram program(server().url(""));
  program.run(state, "load_seralune_messages", {{"cohortId", kCohort}});
}
BENCHMARK(BM_LoadMessagesThroughTheDispatcher)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_BareMessagesRequestOfTheSameBytes(benchmark::State& state) {
  solvenar::bench::bare_get(state, server().url(kMessagesPath));
}
BENCHMARK(BM_BareMessagesRequestOfTheSameBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes read into a JSON value, as the request layer does with every partner reply:
// the share of the command that the parse alone costs.
void BM_ParseFeedBytes(benchmark::State& state) {
  const std::string body = feed_reply(60);
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(body));
}
BENCHMARK(BM_ParseFeedBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseMessagesBytes(benchmark::State& state) {
  const std::string body = messages_reply();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(body));
}
BENCHMARK(BM_ParseMessagesBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
