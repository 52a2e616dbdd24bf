// One local login at the real derivation costs (64 MiB, 3 passes, 4 lanes): the password
// derivation dominates; the store lookups, unwrapping and the session write are the rest.

#include <benchmark/benchmark.h>

#include "security/local_accounts.hpp"
#include "security/local_login.hpp"
#include "security/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

void BM_LoginAtRealCosts(benchmark::State& state) {
  testing::TempStore store;
  ProductUserSettingsState settings;
  if (!create_human_user(store.access(), "Bench", "bench@example.org", "", "bench-password", std::nullopt, {})) {
    state.SkipWithError("account creation failed");
    return;
  }
  for (auto _ : state) {
    auto session = login_human_user(store.access(), "bench@example.org", "bench-password", settings);
    if (!session) {
      state.SkipWithError("login failed");
      return;
    }
    benchmark::DoNotOptimize(session->session_token);
  }
}
BENCHMARK(BM_LoginAtRealCosts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnknownEmailAtRealCosts(benchmark::State& state) {
  testing::TempStore store;
  ProductUserSettingsState settings;
  for (auto _ : state) {
    auto session = login_human_user(store.access(), "nobody@example.org", "bench-password", settings);
    benchmark::DoNotOptimize(session.has_value());
  }
}
BENCHMARK(BM_UnknownEmailAtRealCosts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace fellgrove

BENCHMARK_MAIN();
