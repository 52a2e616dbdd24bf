// get_user_settings and a book search through the headless host, the reader account signed in
// with its built-in settings, each beside the same request and answer bytes through the floor
// server, in the same run: the host's round trip is held against the floor's (for the search,
// against the floor's plus the plain scan of bench_reader's BM_PlainScanCommonWordBuiltIn). One
// host serves each call's rows; it is started and signed in once per run, since the sign-in seeds
// the books and derives a key.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/fixed_iterations.hpp"
#include "loopback_peers.hpp"

namespace solvenar {
namespace {

// The host with the reader account signed in, and one call's request and answer.
struct SignedInHost {
  bench::RunningHost host;
  std::string request;
  std::string answer;  // the host's whole answer to the request (head and body)
};

std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// A host signed in whose answer to `command` with `args` (the session token added) succeeded;
// null when the host could not start, sign in or answer.
std::unique_ptr<SignedInHost> signed_in_host_for(std::string_view command, nlohmann::json args) {
  auto started = std::make_unique<SignedInHost>();
  if (!started->host.ready()) return nullptr;
  bench::Client client(started->host.port());
  const auto booted = nlohmann::json::parse(
      body_of(client.request(started->host.ipc_request(R"({"cmd":"bootstrap_acim_user","args":{}})"))), nullptr,
      false);
  if (!booted.is_object() || !booted.value("ok", false) || !booted["value"].is_string()) return nullptr;
  args["sessionToken"] = booted["value"].get<std::string>();
  const nlohmann::json call = {{"cmd", command}, {"args", std::move(args)}};
  started->request = started->host.ipc_request(call.dump());
  started->answer = client.request(started->request);
  const auto answered = nlohmann::json::parse(body_of(started->answer), nullptr, false);
  if (!answered.is_object() || !answered.value("ok", false)) return nullptr;
  return started;
}

// Started at first use, stopped at exit.
SignedInHost* settings_host() {
  static const std::unique_ptr<SignedInHost> host = signed_in_host_for("get_user_settings", nlohmann::json::object());
  return host.get();
}

// A word of the built-in books in fewer sections than the hit limit: every section is scanned.
SignedInHost* search_host() {
  static const std::unique_ptr<SignedInHost> host =
      signed_in_host_for("search_acim_sections", {{"query", "gently"}, {"books", nlohmann::json::array()}});
  return host.get();
}

// The host's call again and again, nothing written in between.
void host_round_trip(benchmark::State& state, SignedInHost* signed_in) {
  if (signed_in == nullptr) {
    state.SkipWithError("the host did not start, sign in or answer");
    return;
  }
  bench::Client client(signed_in->host.port());
  std::string answer;
  for (auto _ : state) answer = client.request(signed_in->request);
  if (body_of(answer) != body_of(signed_in->answer)) state.SkipWithError("the answer changed between calls");
  state.SetLabel(std::to_string(signed_in->request.size()) + " bytes in, " + std::to_string(answer.size()) + " out");
}

// The same request and answer bytes through the floor server.
void floor_round_trip(benchmark::State& state, SignedInHost* signed_in) {
  if (signed_in == nullptr) {
    state.SkipWithError("the host did not start, sign in or answer");
    return;
  }
  bench::FloorServer server(signed_in->answer);
  bench::Client client(server.port());
  // The host's call, sent to the floor's port with a token as long as the host's.
  const auto call_at = signed_in->request.find("\r\n\r\n");
  const std::string request =
      bench::ipc_request_to(server.port(), bench::kFloorToken, signed_in->request.substr(call_at + 4));
  for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
  state.SetLabel(std::to_string(request.size()) + " bytes in, " + std::to_string(signed_in->answer.size()) + " out");
}

// Real time in microseconds, and the iteration count of FELLGROVE_BENCH_ITERATIONS when it is set.
void real_time_in_microseconds(benchmark::internal::Benchmark* registered) {
  registered->UseRealTime()->Unit(benchmark::kMicrosecond);
  bench_common::iterations_from_environment(registered);
}

void BM_HostSettingsRoundTrip(benchmark::State& state) { host_round_trip(state, settings_host()); }
BENCHMARK(BM_HostSettingsRoundTrip)->Apply(real_time_in_microseconds);

void BM_FloorServerSettingsRoundTrip(benchmark::State& state) { floor_round_trip(state, settings_host()); }
BENCHMARK(BM_FloorServerSettingsRoundTrip)->Apply(real_time_in_microseconds);

void BM_HostSearchRoundTrip(benchmark::State& state) { host_round_trip(state, search_host()); }
BENCHMARK(BM_HostSearchRoundTrip)->Apply(real_time_in_microseconds);

void BM_FloorServerSearchRoundTrip(benchmark::State& state) { floor_round_trip(state, search_host()); }
BENCHMARK(BM_FloorServerSearchRoundTrip)->Apply(real_time_in_microseconds);

}  // namespace
}  // namespace solvenar
