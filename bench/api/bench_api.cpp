// Building and sending one partner-shaped request through the API layer's request builder and
// the shared HTTP client, and whole calls with their two records written to a store on the disk,
// against a bare libcurl request to the same loopback server with its reply read as JSON, in the
// same run. The interesting figures are the ratios to the bare request, printed at the end. The
// calls run as a command does: a coroutine on an event loop, here the benchmark's own thread,
// that awaits its transfer.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/vfs.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>

#include "common/run_times_reporter.hpp"
#include "support/loopback_http_server.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/calls/request_builder.hpp"
#include "services/api_layer/store/store_call_record_sink.hpp"
#include "security/tests/store_fixture.hpp"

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
    // The call decodes its reply, so the bare request does too.
    auto reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) state.SkipWithError("reply is not JSON");
    benchmark::DoNotOptimize(reply);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareLibcurl)->UseRealTime();

// Whole calls of the week endpoint, from a registry of that one definition, as long as `state` asks.
void run_whole_calls(benchmark::State& state, api::ApiCallRecordSink& sink) {
  asio::io_context io;
  auto client = *http::HttpClient::create({}, io.get_executor());
  std::map<std::string, api::ApiEndpointDefinition, std::less<>> registry{
      {"wordpress/orlendel-journey-week", week_definition()}};
  api::ApiEndpointLookup lookup = [&registry](std::string_view key) -> Result<const api::ApiEndpointDefinition*> {
    auto found = registry.find(key);
    return found == registry.end() ? nullptr : &found->second;
  };
  for (auto _ : state) {
    auto outcome = run_here(io, api::call_api_endpoint({&sink, "user"}, client, lookup,
                                                        "wordpress/orlendel-journey-week", week_inputs()));
    if (!outcome) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(outcome);
  }
}

// The whole call as a command makes it: decoding, and both call records written to a real
// store. The store lies on the disk, where the program keeps it (in the working folder, or
// FELLGROVE_BENCH_DIR), or with the argument 1 in memory (/dev/shm), which leaves out the disk's
// sync time. The records stay in the store across iterations, as they do in the program.
std::filesystem::path record_store_root(bool in_memory) {
  if (in_memory) return fellgrove::testing::scratch_root();
  if (const char* dir = std::getenv("FELLGROVE_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
  return std::filesystem::current_path();
}

// A folder in memory (tmpfs, ramfs) would leave the disk out of the "on disk" figure.
bool lies_in_memory(const std::filesystem::path& folder) {
  constexpr long kTmpfsMagic = 0x01021994;
  constexpr long kRamfsMagic = 0x858458f6;
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  return info.f_type == kTmpfsMagic || info.f_type == kRamfsMagic;
}

// One store of each kind for the whole run: opening one on the disk takes seconds.
fellgrove::testing::TempStore& record_store(bool in_memory) {
  static fellgrove::testing::TempStore on_disk(record_store_root(false));
  static fellgrove::testing::TempStore in_memory_store(record_store_root(true));
  return in_memory ? in_memory_store : on_disk;
}

void BM_ApiLayerWholeCall(benchmark::State& state) {
  const bool in_memory = state.range(0) == 1;
  if (!in_memory && lies_in_memory(record_store_root(false))) {
    state.SkipWithError("the store's folder lies in memory: run from a folder on the disk or set FELLGROVE_BENCH_DIR");
    return;
  }
  api::StoreApiCallRecordSink sink(record_store(in_memory).storage());
  run_whole_calls(state, sink);
}
BENCHMARK(BM_ApiLayerWholeCall)->ArgName("in_memory")->Arg(0)->Arg(1)->UseRealTime();

// For information: the same call with both records built and then dropped.
class DiscardingSink : public api::ApiCallRecordSink {
 public:
  Status insert_record(const api::ApiCallRecord& record) override {
    benchmark::DoNotOptimize(record);
    return {};
  }
};

void BM_ApiLayerWholeCallRecordsDropped(benchmark::State& state) {
  DiscardingSink sink;
  run_whole_calls(state, sink);
}
BENCHMARK(BM_ApiLayerWholeCallRecordsDropped)->UseRealTime();

// Prints the usual table, then each call's time beside the bare request's and their ratio: the
// fastest repetition of each and the median one, when run with --benchmark_repetitions.
class RatioReporter : public bench_common::RunTimesReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto bare = times().find("BM_BareLibcurl");
    if (bare == times().end()) return;
    print_ratio_head("call", "call", "bare");
    for (const char* name : {"BM_ApiLayerWholeCall/in_memory:0", "BM_ApiLayerWholeCall/in_memory:1",
                             "BM_ApiLayerWholeCallRecordsDropped", "BM_ApiLayerBuildAndSend"}) {
      auto call = times().find(name);
      if (call == times().end()) continue;
      print_ratio_row(name, call->second, bare->second);
    }
  }
};

}  // namespace

int main(int argc, char** argv) { return bench_common::run_benchmarks_with<RatioReporter>(argc, argv); }
