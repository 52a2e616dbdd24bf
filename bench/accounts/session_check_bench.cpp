// A protected command's session check with few and with many stored sessions: every login and
// reader bootstrap adds one, so the check must not grow with them. Compare the two rows of one
// run (the target is under 1.2x).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "security/session_check.hpp"
#include "security/session_record.hpp"
#include "security/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

void BM_SessionCheck(benchmark::State& state) {
  testing::TempStore store;
  SecurityState security;
  const auto now = timefmt::now();
  const auto stored = static_cast<std::size_t>(state.range(0));
  std::vector<Element> sessions;
  sessions.reserve(stored);
  // The checked session sits in the middle of the others, as an older login's would.
  std::string token;
  for (std::size_t i = 0; i < stored; ++i) {
    const std::string this_token = *random::new_uuid_v4();
    if (i == stored / 2) token = this_token;
    sessions.push_back(build_session_element(*random::new_uuid_v4(), this_token, "bench-user", now));
  }
  if (!store.storage().save_elements_batch(sessions)) {
    state.SkipWithError("storing the sessions failed");
    return;
  }
  const LocalSession active{token, SecretBytes(std::vector<std::uint8_t>(32, 7)), "bench-user"};
  if (!store_active_session(security, active)) {
    state.SkipWithError("no active session");
    return;
  }
  for (auto _ : state) {
    auto copy = require_session(store.storage(), security, token);
    if (!copy) {
      state.SkipWithError("the session check failed");
      return;
    }
    benchmark::DoNotOptimize(copy->user_id);
  }
}
BENCHMARK(BM_SessionCheck)->Arg(1)->Arg(10'000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace fellgrove
