// Section search over a library of the built-in books' full size (684 sections, about 5.3 MB of
// text), for a rare word (one section, so every section is scanned) and a common one (the scan
// stops at the command's 120 hits), beside a plain substring scan of the same texts already
// lower-cased, which is the floor any scan can reach. The search's own cases: the usual one
// (nothing written since the last search), after a write elsewhere in the store (the seed check
// and the row stamps are read again, the index is kept), the first search after a start (the
// boot's load has indexed the stored sections), the search after one section was rewritten (that
// section alone is indexed again), the same after another connection rewrote it (the file's data
// version moved, so the stamps of every row are read), and with a cold index (built from every
// stored section in the search, as the first search once did). Last, a common word on the
// built-in books beside the plain scan of their texts. The rare-word case also reports the bytes
// the index holds beside those of the plain texts. Two more cases search the rare word where
// another member has read every section: as a member who has read nothing, and as that member
// (whose progress marks are read and opened for every search).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "boot/book_dataset.hpp"
#include "boot/boot_sequence.hpp"
#include "book_reader/acim_sections.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/section_index.hpp"
#include "book_reader/section_search.hpp"
#include "config/app_config.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "support/random.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"

#include "common/fixed_iterations.hpp"

namespace {

using namespace fellgrove;

constexpr std::size_t kBookSizes[] = {274, 379, 31};
constexpr const char* kBooks[] = {"text", "workbook", "manual"};
constexpr std::size_t kSectionBytes = 5'300'000 / 684;

std::string section_text(std::mt19937& rng, bool rare, bool common) {
  static const char* words[] = {"Peace", "mind", "the", "of", "and", "light", "Quiet", "river", "stone", "is",
                                "a", "that", "lesson", "forgive", "world", "see", "nothing", "which", "you", "holy"};
  std::string out;
  std::size_t paragraph = 0;
  while (out.size() < kSectionBytes) {
    out += words[rng() % std::size(words)];
    out += (++paragraph % 90 == 0) ? "\n\n" : " ";
  }
  if (common) out += " meadow lark";
  if (rare) out += " zyxquartzine";
  return out;
}

// The generated library of the first paragraph: the seed records of its sections and structures.
std::vector<SeedRecord> generated_seeds() {
  std::mt19937 rng(7);
  std::vector<SeedRecord> seeds;
  std::vector<SeedRecord> structures;
  for (std::size_t b = 0; b < 3; ++b) {
    std::vector<SeedRecord> of_book;
    for (std::size_t i = 1; i <= kBookSizes[b]; ++i) {
      const bool rare = b == 2 && i == kBookSizes[b];
      const bool common = (i % 2) == 0;
      std::string key_text = fmt::format("{}-{:04}", kBooks[b], i);
      std::string title = fmt::format("Section {}", i);
      std::string plain = section_text(rng, rare, common);
      of_book.push_back(SeedRecord{acim_section_element_id(key_text), "ACIMSection", "p", "Solvenar App",
                                   "CourseSection",
                                   {{"Book", kBooks[b]}, {"PlainText", plain}, {"SectionID", key_text},
                                    {"SortOrder", static_cast<std::int64_t>(i)}, {"Title", title}},
                                   "", ""});
    }
    structures.push_back(book_structure_elements(kBooks[b], kBooks[b], of_book));
    seeds.insert(seeds.end(), of_book.begin(), of_book.end());
  }
  seeds.insert(seeds.end(), structures.begin(), structures.end());
  return seeds;
}

const std::set<std::string> kDimensions{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};

struct Library {
  std::filesystem::path dir;
  std::unique_ptr<StorageState> store;
  std::vector<SeedRecord> seeds;
  std::vector<std::string> lowered;  // titles and texts, for the plain scan
  std::size_t text_bytes = 0;        // of the plain texts and titles
  SecretBytes key{32};

  explicit Library(std::vector<SeedRecord> records) : seeds(std::move(records)) {
    dir = std::filesystem::path("/dev/shm") / ("bench-reader-" + *random::new_uuid_v4());
    std::filesystem::create_directories(dir);
    store = std::make_unique<StorageState>(dir, std::nullopt, kDimensions, StoreTypes{});
    (void)store->initialize_storage();
    (void)random::fill(key.span());
    for (const SeedRecord& record : seeds) {
      if (record.element_type != "ACIMSection") continue;
      lowered.push_back(text::unicode_lowercase(record.attributes.at("Title").get<std::string>()));
      lowered.push_back(text::unicode_lowercase(record.attributes.at("PlainText").get<std::string>()));
      text_bytes += lowered[lowered.size() - 2].size() + lowered.back().size();
    }
    (void)ensure_acim_catalog_seed(*store, seeds);
  }
  ~Library() {
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Library& library() {
  static Library lib(generated_seeds());
  return lib;
}

// The books built into the program.
Library& built_in_library() {
  static Library lib(build_book_seed(built_in_book_files())->records);
  return lib;
}

// The generated library where a member other than the bench's user has opened and marked every
// section: its progress, sealed under its own key.
struct ReadLibrary {
  static constexpr const char* kReader = "reading-member";
  Library lib{generated_seeds()};
  SecretBytes reader_key{32};

  ReadLibrary() {
    (void)random::fill(reader_key.span());
    for (const SeedRecord& record : lib.seeds) {
      if (record.element_type != "ACIMSection") continue;
      AcimProgressRecord progress{record.attributes.at("SectionID").get<std::string>(),
                                  record.attributes.at("Book").get<std::string>(), 1'800'000'000, true, false};
      if (!save_reading_progress(*lib.store, kReader, reader_key.span(), progress)) std::abort();
    }
  }
};

ReadLibrary& read_library() {
  static ReadLibrary lib;
  return lib;
}

std::size_t search_once(SectionIndexCache& cache, const char* query, Library& lib = library(),
                        std::string_view user = "bench-user", std::span<const std::uint8_t> key = {}) {
  auto hits = reader_search_sections(*lib.store, lib.seeds, query, {}, user, key.empty() ? lib.key.span() : key,
                                     kSearchCommandLimit, cache);
  return hits ? hits->size() : 0;
}

void search(benchmark::State& state, const char* query, std::size_t expected, Library& lib = library(),
            std::string_view user = "bench-user", std::span<const std::uint8_t> key = {}) {
  SectionIndexCache cache;
  if (search_once(cache, query, lib, user, key) != expected) state.SkipWithError("unexpected search result");
  for (auto _ : state) {
    if (search_once(cache, query, lib, user, key) != expected) state.SkipWithError("unexpected search result");
  }
}

// The first search of a fresh start on the stored library: each round opens the store anew and
// runs the boot's load of the stored elements with the boot's own indexing, untimed.
void first_search_after_boot_load(benchmark::State& state, const char* query, std::size_t expected) {
  Library& lib = library();
  BootHooks hooks = default_boot_hooks(BootConfig{}, *api::configured_api_endpoint_registry(AppConfig{}));
  hooks.index_loaded_elements = refresh_section_index;  // as the program's boot sets it
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_unique<StorageState>(lib.dir, std::nullopt, kDimensions, StoreTypes{});
    if (!store->load_persisted_elements() || !hooks.index_loaded_elements(*store)) state.SkipWithError("no load");
    state.ResumeTiming();
    auto hits = reader_search_sections(*store, lib.seeds, query, {}, "bench-user", lib.key.span(), kSearchCommandLimit);
    if (!hits || hits->size() != expected) state.SkipWithError("unexpected search result");
    state.PauseTiming();
    if (store->derived_cache<SectionIndexCache>().builds() != 1) state.SkipWithError("the search built an index");
    store.reset();
    state.ResumeTiming();
  }
}

// Each round rewrites one section (its text changed, a new revision) through `writer` untimed,
// then searches. `writer` is the library's own store, or a second one on the same file: another
// program on the same folder, say, whose writes the store's own write counts never see (SQLite's
// data version tells the search that the file changed).
void search_after_section_change(benchmark::State& state, const char* query, std::size_t expected,
                                 StorageState& writer) {
  SectionIndexCache cache;
  Library& lib = library();
  SeedRecord changed = lib.seeds.front();
  const std::string text = changed.attributes.at("PlainText").get<std::string>();
  if (search_once(cache, query) != expected) state.SkipWithError("unexpected search result");
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    changed.attributes["PlainText"] = text + fmt::format(" round{}", ++n);
    auto element = seed_record_element(changed);
    if (!element || !writer.update_element(*element)) state.SkipWithError("no rewrite");
    state.ResumeTiming();
    if (search_once(cache, query) != expected) state.SkipWithError("unexpected search result");
  }
  if (cache.builds() != 1) state.SkipWithError("the index was rebuilt");
}

void search_after_write(benchmark::State& state, const char* query, std::size_t expected) {
  SectionIndexCache cache;
  Library& lib = library();
  // The index is built before the rounds: they time the search after a write, not the first one.
  if (search_once(cache, query) != expected) state.SkipWithError("unexpected search result");
  std::size_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    (void)lib.store->set_engine_metadata("bench_marker", std::to_string(++n));
    state.ResumeTiming();
    if (search_once(cache, query) != expected) state.SkipWithError("unexpected search result");
  }
  if (cache.builds() != 1) state.SkipWithError("the index was rebuilt");
}

void search_cold(benchmark::State& state, const char* query, std::size_t expected) {
  for (auto _ : state) {
    SectionIndexCache cache;
    if (search_once(cache, query) != expected) state.SkipWithError("unexpected search result");
  }
}

void plain_scan(benchmark::State& state, const char* query, std::size_t limit, Library& lib = library()) {
  const std::string needle = query;
  for (auto _ : state) {
    std::size_t hits = 0;
    for (std::size_t i = 0; i + 1 < lib.lowered.size() && hits < limit; i += 2) {
      if (lib.lowered[i].find(needle) != std::string::npos || lib.lowered[i + 1].find(needle) != std::string::npos)
        ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
}

// The bytes the index of the library holds, beside those of its plain texts and titles.
void count_index_bytes(benchmark::State& s, Library& lib) {
  auto index = build_section_index(*lib.store, "bench-user");
  if (index) s.counters["index_bytes"] = static_cast<double>((*index)->held_bytes());
  s.counters["text_bytes"] = static_cast<double>(lib.text_bytes);
}

void BM_SearchRareWord(benchmark::State& s) {
  search(s, "zyxquartzine", 1);
  count_index_bytes(s, library());
}
void BM_PlainScanRareWord(benchmark::State& s) { plain_scan(s, "zyxquartzine", kSearchCommandLimit); }
void BM_SearchCommonWord(benchmark::State& s) { search(s, "meadow lark", kSearchCommandLimit); }
void BM_PlainScanCommonWord(benchmark::State& s) { plain_scan(s, "meadow lark", kSearchCommandLimit); }
void BM_SearchRareWordAfterWrite(benchmark::State& s) { search_after_write(s, "zyxquartzine", 1); }
void BM_SearchRareWordColdIndex(benchmark::State& s) { search_cold(s, "zyxquartzine", 1); }
void BM_FirstSearchAfterBootLoad(benchmark::State& s) { first_search_after_boot_load(s, "zyxquartzine", 1); }
void BM_SearchAfterOneSectionChanged(benchmark::State& s) {
  search_after_section_change(s, "zyxquartzine", 1, *library().store);
}
void BM_SearchAfterOutsideSectionChange(benchmark::State& s) {
  StorageState outside(library().dir, std::nullopt, kDimensions, StoreTypes{});
  if (!outside.initialize_storage()) s.SkipWithError("no second connection");
  search_after_section_change(s, "zyxquartzine", 1, outside);
}

// A common word on the built-in books: in fewer sections than the hit limit, so both scans read
// every text, as the plain scan counts them.
std::size_t plain_hits(const char* query, Library& lib) {
  std::size_t hits = 0;
  for (std::size_t i = 0; i + 1 < lib.lowered.size(); i += 2) {
    if (lib.lowered[i].find(query) != std::string::npos || lib.lowered[i + 1].find(query) != std::string::npos) ++hits;
  }
  return hits;
}
void BM_SearchCommonWordBuiltIn(benchmark::State& s) {
  search(s, "gently", plain_hits("gently", built_in_library()), built_in_library());
  count_index_bytes(s, built_in_library());
}
void BM_PlainScanCommonWordBuiltIn(benchmark::State& s) {
  plain_scan(s, "gently", kSearchCommandLimit, built_in_library());
}

void BM_SearchRareWordAnotherMemberReadAll(benchmark::State& s) { search(s, "zyxquartzine", 1, read_library().lib); }
void BM_SearchRareWordAsTheMemberWhoReadAll(benchmark::State& s) {
  ReadLibrary& read = read_library();
  search(s, "zyxquartzine", 1, read.lib, ReadLibrary::kReader, read.reader_key.span());
}

// Milliseconds, and the iteration count of FELLGROVE_BENCH_ITERATIONS when it is set.
void in_milliseconds(benchmark::internal::Benchmark* registered) {
  registered->Unit(benchmark::kMillisecond);
  bench_common::iterations_from_environment(registered);
}

BENCHMARK(BM_SearchRareWord)->Apply(in_milliseconds);
BENCHMARK(BM_PlainScanRareWord)->Apply(in_milliseconds);
BENCHMARK(BM_SearchCommonWord)->Apply(in_milliseconds);
BENCHMARK(BM_PlainScanCommonWord)->Apply(in_milliseconds);
BENCHMARK(BM_SearchRareWordAfterWrite)->Apply(in_milliseconds);
BENCHMARK(BM_SearchRareWordColdIndex)->Apply(in_milliseconds);
BENCHMARK(BM_FirstSearchAfterBootLoad)->Apply(in_milliseconds);
BENCHMARK(BM_SearchAfterOneSectionChanged)->Apply(in_milliseconds);
BENCHMARK(BM_SearchAfterOutsideSectionChange)->Apply(in_milliseconds);
BENCHMARK(BM_SearchCommonWordBuiltIn)->Apply(in_milliseconds);
BENCHMARK(BM_PlainScanCommonWordBuiltIn)->Apply(in_milliseconds);
BENCHMARK(BM_SearchRareWordAnotherMemberReadAll)->Apply(in_milliseconds);
BENCHMARK(BM_SearchRareWordAsTheMemberWhoReadAll)->Apply(in_milliseconds);

}  // namespace

BENCHMARK_MAIN();
