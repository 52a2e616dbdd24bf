// The start-up work on the store, pauses zeroed: the one-time local seed of the product's
// contract (852 records and the endpoint elements) on an empty store, and a boot sequence over
// a store seeded that way (endpoints ensured, system settings cached, every element loaded).
// The contract and the endpoint registry (of the default configuration) are built once
// beforehand, as the setup step does.
//
// The store lies in /dev/shm when the machine has it (else the temporary folder);
// FELLGROVE_BENCH_DIR overrides the place, e.g. to measure on a disk.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "book_reader/section_index.hpp"
#include "boot/boot_sequence.hpp"
#include "boot/local_product_seed.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "config/app_config.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"

namespace {

using namespace fellgrove;

std::filesystem::path bench_root() {
  if (const char* dir = std::getenv("FELLGROVE_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
  if (std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

const std::shared_ptr<const ProductBootContract>& contract() {
  static const auto built = std::make_shared<const ProductBootContract>(solvenar::product_boot_contract());
  return built;
}

const std::shared_ptr<const api::ApiEndpointRegistry>& configured_endpoints() {
  static const auto built = *api::configured_api_endpoint_registry(AppConfig{});
  return built;
}

std::shared_ptr<StorageState> open_store(const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::set<std::string> dimensions{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};
  auto store = std::make_shared<StorageState>(folder, std::nullopt, dimensions, StoreTypes{});
  if (auto opened = store->initialize_storage(); !opened) std::abort();
  return store;
}

struct NullSink final : BootEventSink {
  std::expected<void, std::string> emit(std::string_view, const nlohmann::ordered_json&) override { return {}; }
};

BootHooks instant_hooks() {
  BootHooks hooks = default_boot_hooks(BootConfig{}, configured_endpoints());
  hooks.index_loaded_elements = refresh_section_index;  // as the program's boot sets it
  hooks.pause = [](std::chrono::milliseconds) {};
  hooks.print_line = [](std::string_view) {};
  return hooks;
}

// The seed's hooks as the program sets them (the book search's index among them).
SeedHooks program_seed_hooks() {
  SeedHooks hooks = default_seed_hooks(configured_endpoints());
  hooks.index_sections = refresh_section_index;
  return hooks;
}

void BM_FirstSeedOnAnEmptyStore(benchmark::State& state) {
  const auto& built = contract();
  const auto folder = bench_root() / fmt::format("fellgrove-bench-{}-seed", ::getpid());
  for (auto _ : state) {
    state.PauseTiming();
    auto store = open_store(folder);
    state.ResumeTiming();
    if (!seed_local_product_content(*store, *built, program_seed_hooks())) state.SkipWithError("seed failed");
    if (!mark_local_product_seeded(*store)) state.SkipWithError("marker failed");
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FirstSeedOnAnEmptyStore)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BootOverASeededStore(benchmark::State& state) {
  const auto folder = bench_root() / fmt::format("fellgrove-bench-{}-boot", ::getpid());
  auto store = open_store(folder);
  if (!seed_local_product_content(*store, *contract(), program_seed_hooks())) state.SkipWithError("seed failed");
  const BootHooks hooks = instant_hooks();
  NullSink sink;
  LogState log;
  for (auto _ : state) {
    auto outcome = run_boot_sequence(sink, store, log, contract(), hooks);
    if (!outcome) state.SkipWithError(outcome.error().c_str());
  }
  store.reset();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_BootOverASeededStore)->Unit(benchmark::kMillisecond);

}  // namespace
