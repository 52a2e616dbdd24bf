// Decoding partner replies (bounded parse plus record reading) next to a plain nlohmann parse
// of the same text: a feed of 500 items and a week with 200 comments, nested as replies.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "journey/records/feed_records.hpp"
#include "journey/records/parse_orlendel_response.hpp"
#include "journey/records/week_records.hpp"
#include "support/json_text.hpp"

namespace {

using namespace fellgrove::journey;

// The replies text goes between the brackets as it stands, so it must be empty or hold complete
// comment objects joined by commas. The number n feeds the id, author and time: n = 3 yields
// discussion-3, Member 3 and createdAt 1700000003. Doubled braces are fmt's escape for literal
// ones, and the \n stays two characters in the raw string, which JSON reads as an escaped line
// break.
std::string comment_json(int n, const std::string& replies) {
  return fmt::format(
      R"({{"id":"discussion-{0}","parentId":"","cohortId":"cohort-2026","weekNumber":12,"authorId":{0},)"
      R"("authorName":"Member {0}","authorAvatarUrl":"https://orlendel.example/avatars/{0}.png",)"
      R"("body":"Reflection number {0}: today the lesson asked me to notice how quickly I judge.\nIt helped.",)"
      R"("createdAt":{1},"replies":[{2}]}})",
      n, 1700000000 + n, replies);
}

// Items vary only with their index, so the text is the same on every run. Week and lesson numbers
// wrap within 1 to 75 and 1 to 365: item 74 gets week 75, item 75 week 1 again, item 100 week 26
// and lesson 101. Every third item, from item 0, carries one reply.
std::string feed_text(int items) {
  std::string out = R"({"items":[)";
  for (int i = 0; i < items; ++i) {
    // JSON allows no comma after the last item, so it is written before each item but the first.
    if (i) out += ',';
    out += fmt::format(
        R"({{"id":"journal-{0}","kind":"journal","title":"Week {1}","parentId":null,"authorId":{0},)"
        R"("authorName":"Member {0}","authorAvatarUrl":"https://orlendel.example/avatars/{0}.png",)"
        R"("body":"Shared entry {0} about lesson {2}, with a link https://orlendel.example/p/{0} and a tag.",)"
        R"("tag":"reflection","cohortId":"cohort-2026","weekNumber":{1},"lessonNumber":{2},)"
        R"("createdAt":{3},"permalink":"https://orlendel.example/feed/{0}","canEdit":false,"replies":[{4}],)"
        R"("audioDataUrl":"","audioFileId":"","extra":{{"views":{0}}}}})",
        i, i % 75 + 1, i % 365 + 1, 1700000000 + i, i % 3 == 0 ? comment_json(i, "") : "");
  }
  out += R"(],"recentUploads":[)";
  for (int i = 0; i < 10; ++i) {
    if (i) out += ',';
    out += fmt::format(
        R"({{"id":"u{0}","kind":"resource","label":"Upload {0}","description":null,"url":"https://x/{0}",)"
        R"("resourceType":"pdf","weekNumber":{0},"lessonNumber":0,"sortOrder":{0},"updatedAt":1700000000}})",
        i);
  }
  out += "]}";
  return out;
}

// 200 comments: 50 posts, each with a reply that has a reply that has a reply.
std::string week_text() {
  std::string discussions;
  int n = 0;
  for (int post = 0; post < 50; ++post) {
    std::string chain;
    // The chain grows from the innermost reply outwards, each pass wrapping what is there so far.
    // For post 0 the chain takes numbers 0, 1 and 2 and the post takes 3, so discussion-3 holds 2,
    // which holds 1, which holds 0.
    for (int level = 0; level < 3; ++level) chain = comment_json(n++, chain);
    if (post) discussions += ',';
    discussions += comment_json(n++, chain);
  }
  return R"({"discussions":[)" + discussions +
         R"(],"journals":[],"meetingVideo":{"id":"v1","cohortId":"cohort-2026","weekNumber":12,"title":"Week 12",)"
         R"("videoUrl":"https://video.example/12","updatedAt":1700000000},"resources":[],)"
         R"("completedLessonNumbers":[78,79,80,81]})";
}

template <class R>
void decode(benchmark::State& state, const std::string& text, const char* label) {
  for (auto _ : state) {
    auto parsed = fellgrove::json::parse_json(text);
    auto record = parse_orlendel_response<R>(std::move(*parsed), label);
    if (!record) state.SkipWithError(record.error().message.c_str());
    benchmark::DoNotOptimize(record);
  }
  // Counting the input text's bytes gives a rate that can be set beside the plain parse of the
  // same text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The parsed value dies at the end of each round, so freeing its tree is part of the measured
// time.
void plain_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Built on the first call and shared by the feed benchmarks, which therefore all read identical
// bytes.
const std::string& feed() {
  static const std::string text = feed_text(500);
  return text;
}
const std::string& week() {
  static const std::string text = week_text();
  return text;
}

void BM_FeedPlainParse(benchmark::State& state) { plain_parse(state, feed()); }
void BM_FeedDecode(benchmark::State& state) { decode<WordpressJourneyFeedDto>(state, feed(), "journey feed"); }
void BM_FeedDecodeAndReply(benchmark::State& state) {
  for (auto _ : state) {
    auto record = parse_orlendel_response<WordpressJourneyFeedDto>(*fellgrove::json::parse_json(feed()), "journey feed");
    auto reply = to_json_reply(std::move(*record));
    benchmark::DoNotOptimize(reply);
  }
}
// Decoding happens once, before the loop, so only the writing is timed; the output string starts
// empty each round and its growth counts.
void BM_FeedReplyOnly(benchmark::State& state) {
  const auto record =
      *parse_orlendel_response<WordpressJourneyFeedDto>(*fellgrove::json::parse_json(feed()), "journey feed");
  for (auto _ : state) {
    std::string out;
    write_value(out, record);
    benchmark::DoNotOptimize(out);
  }
}
void BM_FeedPlainDump(benchmark::State& state) {
  const auto value = nlohmann::json::parse(feed());
  for (auto _ : state) {
    auto out = value.dump();
    benchmark::DoNotOptimize(out);
  }
}
void BM_WeekPlainParse(benchmark::State& state) { plain_parse(state, week()); }
// Subtracting this time from BM_WeekDecode leaves roughly the cost of reading the records out of
// the parsed value.
void BM_WeekBoundedParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto value = fellgrove::json::parse_json(week());
    benchmark::DoNotOptimize(value);
  }
}
void BM_WeekDecode(benchmark::State& state) { decode<WordpressJourneyWeekDto>(state, week(), "journey week"); }

BENCHMARK(BM_FeedPlainParse);
BENCHMARK(BM_FeedDecode);
BENCHMARK(BM_FeedDecodeAndReply);
BENCHMARK(BM_FeedReplyOnly);
BENCHMARK(BM_FeedPlainDump);
BENCHMARK(BM_WeekPlainParse);
BENCHMARK(BM_WeekBoundedParseOnly);
BENCHMARK(BM_WeekDecode);

}  // namespace

BENCHMARK_MAIN();
