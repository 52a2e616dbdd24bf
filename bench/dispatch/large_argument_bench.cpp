// A large argument through the page's bridge: a command call whose arguments carry an unused
// text of N MiB (as a recorded voice note's save does), posted to the host, beside the same bytes
// posted to the floor server, in the same run, and the host's reading of such a body on its own.
// The peak resident size of the process after each is a counter: the client's copy of the
// request is in it too.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include "loopback_peers.hpp"
#include "shell/host/call_body.hpp"

namespace solvenar {
namespace {

std::string large_call(std::size_t mebibytes) {
  return R"({"cmd":"get_product_metadata","args":{"unused":")" + std::string(mebibytes << 20, 'a') + R"("}})";
}

double peak_resident_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_HostLargeArgument(benchmark::State& state) {
  bench::RunningHost host;
  if (!host.ready()) {
    state.SkipWithError("setup failed");
    return;
  }
  bench::Client client(host.port());
  const std::string request = host.ipc_request(large_call(static_cast<std::size_t>(state.range(0))));
  std::string answer;
  for (auto _ : state) answer = client.request(request);
  if (answer.find("\"ok\":true") == std::string::npos) state.SkipWithError(answer.substr(0, 400).c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
  state.counters["peak_rss_mib"] = peak_resident_mib();
}
BENCHMARK(BM_HostLargeArgument)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

// The body as the host has it once read (the copy that the reader takes over is not timed).
void BM_CallBodyLargeText(benchmark::State& state) {
  const std::string body = large_call(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    std::string taken = body;
    state.ResumeTiming();
    auto call = parse_call_body(std::move(taken));
    if (!call) state.SkipWithError(call.error().c_str());
    benchmark::DoNotOptimize(call);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_CallBodyLargeText)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorServerLargePost(benchmark::State& state) {
  bench::FloorServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: keep-alive\r\n\r\n"
      "{\"ok\":true}");
  bench::Client client(server.port());
  const std::string body = large_call(static_cast<std::size_t>(state.range(0)));
  const std::string request = "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n" + body;
  for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
  state.counters["peak_rss_mib"] = peak_resident_mib();
}
BENCHMARK(BM_FloorServerLargePost)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solvenar
