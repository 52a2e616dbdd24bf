// Appending to the in-memory log: the cost every command pays for its timing line, with the
// repair and redaction passes that run on each message.
#include <benchmark/benchmark.h>

#include "log/log_state.hpp"

namespace {

using fellgrove::LogLevel;
using fellgrove::LogState;

void BM_AppendTimingLine(benchmark::State& state) {
  LogState log;
  for (auto _ : state) {
    log.append(LogLevel::Info, "Backend: get user settings completed in 1.234 ms");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendTimingLine);

void BM_AppendLineWithSecrets(benchmark::State& state) {
  LogState log;
  for (auto _ : state) {
    log.append(LogLevel::Error,
               "Backend: sign in failed for anna.lee@example.org with token 3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLineWithSecrets);

void BM_AppendWithListener(benchmark::State& state) {
  LogState log;
  std::size_t heard = 0;
  log.set_listener([&](const fellgrove::LogEntry& entry) { heard += entry.message.size(); });
  for (auto _ : state) log.append(LogLevel::Info, "Boot: loading element types");
  benchmark::DoNotOptimize(heard);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendWithListener);

}  // namespace

BENCHMARK_MAIN();
