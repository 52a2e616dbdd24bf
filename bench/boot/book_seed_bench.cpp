// The books' part of every seed-list build: decode the four built-in files, parse them and build
// the 687 section and structure records with the Workbook's title index.

#include <benchmark/benchmark.h>

#include "boot/book_dataset.hpp"
#include "boot/journey_syllabus.hpp"

namespace {

void BM_DecodeBuiltInBookFiles(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const fellgrove::BookFiles files = fellgrove::built_in_book_files();
    bytes = files.indexes.size() + files.text.size() + files.workbook.size() + files.manual.size();
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecodeBuiltInBookFiles)->Unit(benchmark::kMillisecond);

void BM_BookSeed(benchmark::State& state) {
  const fellgrove::BookFiles files = fellgrove::built_in_book_files();
  for (auto _ : state) {
    auto seed = fellgrove::build_book_seed(files);
    benchmark::DoNotOptimize(seed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(files.indexes.size() + files.text.size() +
                                                    files.workbook.size() + files.manual.size()));
}
BENCHMARK(BM_BookSeed)->Unit(benchmark::kMillisecond);

void BM_JourneySeed(benchmark::State& state) {
  const auto books = fellgrove::build_book_seed(fellgrove::built_in_book_files());
  const fellgrove::JourneyLinks links{"https://meet.example/j/5302917486", "https://partner.example"};
  for (auto _ : state) {
    auto records = fellgrove::build_journey_seed(books->workbook_titles, links);
    benchmark::DoNotOptimize(records);
  }
}
BENCHMARK(BM_JourneySeed)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
