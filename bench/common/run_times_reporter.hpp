#pragma once
// A console reporter that also keeps every repetition's real time per benchmark name ("BM_X" or
// "BM_X/arg:1"), for tables that compare one benchmark with another at the end of the run: the
// fastest repetition (the least disturbed by whatever else the machine runs) and the median one.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench_common {

class RunTimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      times_[name].push_back(run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
    }
  }

 protected:
  // Seconds per iteration of each repetition, by name.
  const std::map<std::string, std::vector<double>>& times() const { return times_; }
  static double min_of(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
  static double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  // The table's head, then one row a pair: both min / median in microseconds and their ratios.
  static void print_ratio_head(std::string_view what, std::string_view subject, std::string_view base) {
    fmt::print("\n{:<36} {:>22} {:>22} {:>16}\n", what, fmt::format("{} min / median", subject),
               fmt::format("{} min / median", base), "ratio min / med");
  }
  static void print_ratio_row(std::string_view name, const std::vector<double>& subject,
                              const std::vector<double>& base) {
    const double subject_min = min_of(subject), subject_median = median_of(subject);
    const double base_min = min_of(base), base_median = median_of(base);
    fmt::print("{:<36} {:>9.3f} / {:>9.3f} us {:>9.3f} / {:>9.3f} us {:>6.2f} / {:>5.2f}x\n", name, subject_min * 1e6,
               subject_median * 1e6, base_min * 1e6, base_median * 1e6, subject_min / base_min,
               subject_median / base_median);
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

// The body of a benchmark program's main() that reports through `Reporter`.
template <class Reporter>
int run_benchmarks_with(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_common
