// The memory that one large partner reply costs: peak resident growth while a call decodes it,
// and what stays resident once the caller has dropped the reply, for a reply of dense empty
// objects (a hostile shape) and one of ordinary records. The call runs as a command's does, on a
// worker thread's event loop. Figures are counters in MiB; the time column is incidental.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <thread>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "services/api_layer/calls/api_call.hpp"
#include "support/loopback_http_server.hpp"
#include "support/resident_memory.hpp"

namespace {

using namespace fellgrove;

std::string array_of(std::string_view item, std::size_t bytes) {
  std::string text = "[";
  text.reserve(bytes + item.size() + 2);
  text += item;
  while (text.size() + item.size() + 2 < bytes) {
    text += ',';
    text += item;
  }
  return text + "]";
}

const std::string& reply_for(const std::string& target) {
  static const std::string dense = array_of("{}", 63u << 20);
  static const std::string records =
      array_of(R"({"id":1234,"title":"Week three, day four","body":"A paragraph of ordinary reply text.","done":false})",
               32u << 20);
  return target == "/dense" ? dense : records;
}

testing::LoopbackHttpServer& server() {
  static testing::LoopbackHttpServer instance([](const testing::RecordedRequest& request) {
    testing::ScriptedResponse response;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = reply_for(request.target);
    return response;
  });
  return instance;
}

struct NoRecords : api::ApiCallRecordSink {
  Status insert_record(const api::ApiCallRecord&) override { return {}; }
};

// One call on a fresh worker thread's loop; the reply is dropped before the loop ends.
void call_on_worker(const http::HttpClient& client, const std::string& path) {
  std::map<std::string, api::ApiEndpointDefinition> definitions;
  definitions["test/large"] = {"test", "large", "A large reply", 1, "GET", server().url(path), {},
                               api::ApiResponseMode::Json, std::nullopt};
  api::ApiEndpointLookup lookup = [&definitions](std::string_view key) -> Result<const api::ApiEndpointDefinition*> {
    return &definitions.at(std::string(key));
  };
  NoRecords records;
  std::thread worker([&] {
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto outcome = co_await api::call_api_endpoint({&records, std::nullopt}, client, lookup, "test/large", {});
          benchmark::DoNotOptimize(outcome.has_value());
        },
        asio::detached);
    io.run();
  });
  worker.join();
}

void run(benchmark::State& state, const std::string& path) {
  auto client = *http::HttpClient::create();
  (void)reply_for(path);
  double peak = 0, kept = 0;
  for (auto _ : state) {
    const std::size_t before = testing::proc_status_bytes("VmRSS").value_or(0);
    testing::PeakResidentWatch watch;
    call_on_worker(client, path);
    peak = static_cast<double>(watch.rise()) / (1 << 20);
    const std::size_t after = testing::proc_status_bytes("VmRSS").value_or(0);
    kept = after > before ? static_cast<double>(after - before) / (1 << 20) : 0;
  }
  state.counters["peak_rise_MiB"] = peak;
  state.counters["kept_after_MiB"] = kept;
}

void BM_DenseEmptyObjects63MiB(benchmark::State& state) { run(state, "/dense"); }
void BM_OrdinaryRecords32MiB(benchmark::State& state) { run(state, "/records"); }

BENCHMARK(BM_DenseEmptyObjects63MiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinaryRecords32MiB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
