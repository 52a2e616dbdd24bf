// Building and sending one partner-shaped request through the API layer's request builder and
// the shared HTTP client, against a bare libcurl request to the same loopback server, in the same
// run. The interesting figure is the ratio of the two. The calls run as a command does: a
// coroutine on an event loop, here the benchmark's own thread, that awaits its transfer.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <map>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include "support/loopback_http_server.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/calls/request_builder.hpp"

namespace {

using namespace fellgrove;
using api::InputLocation;

constexpr std::string_view kReply =
    R"({"cohortId":"c1","weekNumber":3,"discussions":[{"id":1,"title":"Week three","body":"Text"}],"entries":[]})";

testing::LoopbackHttpServer& server() {
  static testing::LoopbackHttpServer instance([](const testing::RecordedRequest&) {
    testing::ScriptedResponse response;
    response.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    response.body = std::string(kReply);
    return response;
  });
  return instance;
}

api::ApiEndpointDefinition week_definition() {
  return {"wordpress", "orlendel-journey-week", "Load a week", 1, "GET",
          server().url("/wp-json/orl/v1/app/journey/week"),
          {{"X-Orlendel-Authorization", InputLocation::Header, true, std::nullopt, std::nullopt},
           {"cohort_id", InputLocation::Query, true, std::nullopt, std::nullopt},
           {"week_number", InputLocation::Query, true, std::nullopt, std::nullopt}},
          api::ApiResponseMode::Json, std::nullopt};
}

// Runs `task` to its end on `io`, driven by the calling thread.
template <class T>
T run_here(asio::io_context& io, asio::awaitable<T> task) {
  std::optional<T> result;
  io.restart();
  asio::co_spawn(io, std::move(task), [&result](std::exception_ptr, T value) { result = std::move(value); });
  while (!result && io.run_one() > 0) {
  }
  return std::move(*result);
}

api::ApiInputValues week_inputs() {
  return {{"X-Orlendel-Authorization", api::TextValue{"Basic bWVtYmVyQGV4YW1wbGUuY29tOnNlY3JldA=="}},
          {"cohort_id", api::TextValue{"c1"}},
          {"week_number", api::JsonValue{3}}};
}

void BM_ApiLayerBuildAndSend(benchmark::State& state) {
  asio::io_context io;
  auto client = *http::HttpClient::create({}, io.get_executor());
  auto definition = week_definition();
  auto build_and_send = [&]() -> asio::awaitable<bool> {
    auto resolved = api::resolve_api_inputs("wordpress/orlendel-journey-week", definition, week_inputs());
    auto request = api::build_api_request(definition, *resolved);
    auto response = co_await client.async_send(std::move(*request), api::api_send_options(), asio::use_awaitable);
    benchmark::DoNotOptimize(response);
    co_return response && response->status == 200;
  };
  for (auto _ : state) {
    if (!run_here(io, build_and_send())) state.SkipWithError("request failed");
  }
}
BENCHMARK(BM_ApiLayerBuildAndSend)->UseRealTime();

// For information: the part of the first figure that is not the transfer.
void BM_ApiLayerBuildOnly(benchmark::State& state) {
  auto definition = week_definition();
  for (auto _ : state) {
    auto resolved = api::resolve_api_inputs("wordpress/orlendel-journey-week", definition, week_inputs());
    auto request = api::build_api_request(definition, *resolved);
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_ApiLayerBuildOnly);

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareLibcurl(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  std::string url = server().url("/wp-json/orl/v1/app/journey/week?cohort_id=c1&week_number=3");
  curl_slist* headers = curl_slist_append(nullptr, "X-Orlendel-Authorization: Basic bWVtYmVyQGV4YW1wbGUuY29tOnNlY3JldA==");
  for (auto _ : state) {
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(body);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareLibcurl)->UseRealTime();

// For information: the whole call, with decoding and both call records (kept in memory).
class DiscardingSink : public api::ApiCallRecordSink {
 public:
  Status insert_record(const api::ApiCallRecord& record) override {
    benchmark::DoNotOptimize(record);
    return {};
  }
};

void BM_ApiLayerWholeCall(benchmark::State& state) {
  asio::io_context io;
  auto client = *http::HttpClient::create({}, io.get_executor());
  std::map<std::string, api::ApiEndpointDefinition, std::less<>> registry{
      {"wordpress/orlendel-journey-week", week_definition()}};
  api::ApiEndpointLookup lookup = [&registry](std::string_view key) -> Result<const api::ApiEndpointDefinition*> {
    auto found = registry.find(key);
    return found == registry.end() ? nullptr : &found->second;
  };
  DiscardingSink sink;
  for (auto _ : state) {
    auto outcome = run_here(io, api::call_api_endpoint({&sink, "user"}, client, lookup,
                                                        "wordpress/orlendel-journey-week", week_inputs()));
    if (!outcome) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(outcome);
  }
}
BENCHMARK(BM_ApiLayerWholeCall)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
