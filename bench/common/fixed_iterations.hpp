#pragma once
// A fixed iteration count for a benchmark when FELLGROVE_BENCH_ITERATIONS holds one (a positive
// whole number): instruction counts under callgrind compare only between runs of the same count,
// and the timed runs choose their own. Unset, the benchmark times itself as usual.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

namespace bench_common {

inline void iterations_from_environment(benchmark::internal::Benchmark* registered) {
  const char* count = std::getenv("FELLGROVE_BENCH_ITERATIONS");
  if (count == nullptr) return;
  const std::int64_t iterations = std::strtoll(count, nullptr, 10);
  if (iterations > 0) registered->Iterations(iterations);
}

}  // namespace bench_common
