// get_user_settings through the headless host, the reader account signed in with its built-in
// settings, beside the same request and answer bytes through the floor server, in the same run:
// the host's round trip is held against the floor's. One host serves both rows; it is started and
// signed in once per run, since the sign-in seeds the books and derives a key.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "loopback_peers.hpp"

namespace solvenar {
namespace {

// The host with the reader account signed in, and its get_user_settings request.
struct SignedInHost {
  bench::RunningHost host;
  std::string request;
  std::string answer;  // the host's whole answer to the request (head and body)
};

std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Started at first use, stopped at exit; null when the host could not start or sign in.
SignedInHost* signed_in_host() {
  static const std::unique_ptr<SignedInHost> host = []() -> std::unique_ptr<SignedInHost> {
    auto started = std::make_unique<SignedInHost>();
    if (!started->host.ready()) return nullptr;
    bench::Client client(started->host.port());
    const auto booted = nlohmann::json::parse(
        body_of(client.request(started->host.ipc_request(R"({"cmd":"bootstrap_acim_user","args":{}})"))), nullptr,
        false);
    if (!booted.is_object() || !booted.value("ok", false) || !booted["value"].is_string()) return nullptr;
    const nlohmann::json call = {{"cmd", "get_user_settings"},
                                 {"args", {{"sessionToken", booted["value"].get<std::string>()}}}};
    started->request = started->host.ipc_request(call.dump());
    started->answer = client.request(started->request);
    const auto listed = nlohmann::json::parse(body_of(started->answer), nullptr, false);
    if (!listed.is_object() || !listed.value("ok", false) || !listed["value"].is_object()) return nullptr;
    return started;
  }();
  return host.get();
}

void BM_HostSettingsRoundTrip(benchmark::State& state) {
  SignedInHost* signed_in = signed_in_host();
  if (signed_in == nullptr) {
    state.SkipWithError("the host did not start or sign in");
    return;
  }
  bench::Client client(signed_in->host.port());
  std::string answer;
  for (auto _ : state) answer = client.request(signed_in->request);
  if (body_of(answer) != body_of(signed_in->answer)) state.SkipWithError("the answer changed between calls");
  state.SetLabel(std::to_string(signed_in->request.size()) + " bytes in, " + std::to_string(answer.size()) + " out");
}
BENCHMARK(BM_HostSettingsRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_FloorServerSettingsRoundTrip(benchmark::State& state) {
  SignedInHost* signed_in = signed_in_host();
  if (signed_in == nullptr) {
    state.SkipWithError("the host did not start or sign in");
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
BENCHMARK(BM_FloorServerSettingsRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solvenar
