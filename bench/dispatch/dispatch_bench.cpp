// Round trips of one trivial command (get_product_metadata): through the dispatcher on the
// runtime, and through the headless host from a loopback client; beside them an empty post to
// an asio pool, a loopback request to the host's own server answering at once, and the same
// request and answer bytes through a floor server that shares no code with the host, all
// measured in the same run.
// Also: an embedded file's lookup plus decompression against plain brotli decoding of its stream.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <filesystem>
#include <future>
#include <thread>

#include "assets/embedded_asset_table.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "lib/startup.hpp"
#include "loopback_peers.hpp"

namespace solvenar {
namespace {

void BM_EmptyAsioPost(benchmark::State& state) {
  asio::thread_pool pool(2);
  for (auto _ : state) {
    std::promise<void> done;
    asio::post(pool, [&] { done.set_value(); });
    done.get_future().wait();
  }
  pool.join();
}
BENCHMARK(BM_EmptyAsioPost)->UseRealTime();

void BM_DispatchTrivialCommand(benchmark::State& state) {
  Runtime runtime(2, 1);
  Dispatcher dispatcher(command_registry(), runtime, nullptr, require_session_check());
  auto states = std::make_shared<StateRegistry>();
  states->manage(std::string(state_key::log), fellgrove::new_log_state());
  dispatcher.set_states(states);
  for (auto _ : state) {
    std::promise<Reply> done;
    dispatcher.invoke_handler(
        {"get_product_metadata", nlohmann::json::object(),
         std::make_shared<Responder>("get_product_metadata", [&](Reply r) { done.set_value(std::move(r)); })});
    benchmark::DoNotOptimize(done.get_future().get());
  }
}
BENCHMARK(BM_DispatchTrivialCommand)->UseRealTime();

// The host's HTTP server with a handler that answers at once: the cost of the loopback request
// alone, without the permission check, the dispatcher and the runtime.
void BM_BareLoopbackHttp(benchmark::State& state) {
  asio::io_context io;
  HttpServer server(io, "127.0.0.1", 0, [](std::shared_ptr<HttpConnection> c, HttpRequest) {
    c->respond({200, {{"Content-Type", "application/json"}}, R"({"ok":true,"value":null})"});
  });
  server.start_accepting();
  std::thread loop([&] { io.run(); });
  {
    bench::Client client(server.port());
    const std::string body = R"({"cmd":"get_product_metadata","args":{}})";
    const std::string request = "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
  }
  io.stop();
  loop.join();
}
BENCHMARK(BM_BareLoopbackHttp)->UseRealTime();

const std::string kCheapCall = R"({"cmd":"get_product_metadata","args":{}})";

void BM_HostRoundTrip(benchmark::State& state) {
  bench::RunningHost host;
  if (!host.ready()) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::Client client(host.port());
  const std::string request = host.ipc_request(kCheapCall);
  for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
}
BENCHMARK(BM_HostRoundTrip)->UseRealTime();

// The host's own answer to the cheap call, head and body, as a floor server repeats it.
std::string host_answer_to(const std::string& body) {
  bench::RunningHost host;
  if (!host.ready()) return {};
  bench::Client client(host.port());
  return client.request(host.ipc_request(body));
}

// The same request and the same answer bytes through a server that shares no code with the host:
// the floor the host's round trip is held against.
void BM_FloorServerRoundTrip(benchmark::State& state) {
  const std::string answer = host_answer_to(kCheapCall);
  if (answer.empty()) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::FloorServer server(answer);
  bench::Client client(server.port());
  const std::string request = bench::ipc_request_to(server.port(), bench::kFloorToken, kCheapCall);
  std::size_t in = request.size();
  for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
  state.SetLabel(std::to_string(in) + " bytes in, " + std::to_string(answer.size()) + " out");
}
BENCHMARK(BM_FloorServerRoundTrip)->UseRealTime();

// The largest script of the table (the page's main script), else the entry page.
const EmbeddedAsset& main_script() {
  const auto& table = embedded_front_end();
  const EmbeddedAsset* best = table.find("/index.html");
  for (const auto& e : table.entries) {
    if (e.path.ends_with(".js") && (best == nullptr || !best->path.ends_with(".js") || e.stored.size() > best->stored.size()))
      best = &e;
  }
  return *best;
}

void BM_AssetLookupAndDecompress(benchmark::State& state) {
  const auto& table = embedded_front_end();
  const std::string path(main_script().path);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = table.get(path);
    bytes = file->size();
    benchmark::DoNotOptimize(file);
  }
  state.SetLabel(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AssetLookupAndDecompress);

void BM_PlainBrotliDecode(benchmark::State& state) {
  const EmbeddedAsset& script = main_script();
  std::vector<std::uint8_t> out(32 * 1024 * 1024);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::size_t size = out.size();
    BrotliDecoderDecompress(script.stored.size(), reinterpret_cast<const std::uint8_t*>(script.stored.data()), &size,
                            out.data());
    bytes = size;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(script.path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainBrotliDecode);

}  // namespace
}  // namespace solvenar

BENCHMARK_MAIN();
