#pragma once
// The boot sequence that the interface starts and follows: six named steps, each reported as
// "started" and "completed", with one element event per enabled dimension (step "dimensions")
// and one per element type cached or loaded (step "elements"), paced by pauses of 240 ms after
// each start, 60 ms between two element events of a step and 120 ms after each end. Only two
// steps work: "dimensions" reports the product's dimensions with their icons; "elements" ensures
// the built-in API endpoint elements (when the contract requires "APIs"), caches the system
// settings and their structure, and loads every stored element into the store's cache.
//
// A run keeps nothing of its own once it returns; what outlasts it lives in the store. It runs
// on the calling thread (the command hands it to a thread of its own) and blocks that thread
// for its pauses. Two runs may overlap; they share only the store and the log, whose own locks
// serialise their work. The pauses, the process's standard output, the boot configuration and
// the endpoint step are reached through `BootHooks`, so tests run instantly and in isolation.

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "boot/boot_events.hpp"
#include "boot/product_boot_contract.hpp"
#include "config/boot_config.hpp"
#include "log/log_state.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct BootStep {
  std::string_view id;
  std::string_view label;

  friend bool operator==(const BootStep&, const BootStep&) = default;
};

// The six steps in order; five labels have two blanks after "Fellgrove".
inline constexpr BootStep kBootSteps[] = {
    {"core", "Initializing FellgroveOS Core"},
    {"dimensions", "Initializing Fellgrove  Dimensions"},
    {"affinity_matrix", "Initializing Integrated Affinity Matrix"},
    {"elements", "Initializing Fellgrove  Elements"},
    {"interactive_intelligence", "Initializing Fellgrove  Interactive Intelligence"},
    {"ui", "Initializing Fellgrove  User Interface"},
};

inline constexpr std::chrono::milliseconds kStepStartedPause{240};
inline constexpr std::chrono::milliseconds kElementPause{60};
inline constexpr std::chrono::milliseconds kStepCompletedPause{120};

struct BootHooks {
  BootConfig boot_config;  // as the setup step read it
  std::function<void(std::chrono::milliseconds)> pause;
  // One line to the process's standard output (never to the log).
  std::function<void(std::string_view)> print_line;
  // Makes the built-in API endpoint elements present in the store.
  std::function<Status(StorageState&)> ensure_endpoints;
  // Brings what services derive from the stored elements (the book search's index) in step,
  // once they are loaded; may be empty. Its failure is the service's to report when used.
  std::function<Status(StorageState&)> index_loaded_elements;
};

// The given System and Window values, real sleeps, standard output and the API layer's endpoint
// elements of `endpoints`, the program's registry (the step fails when it is absent). The book
// search lies above the boot: the program sets `index_loaded_elements` itself.
BootHooks default_boot_hooks(const BootConfig& boot_config,
                             std::shared_ptr<const api::ApiEndpointRegistry> endpoints);

struct BootPlan {
  std::vector<BootStep> steps;
  std::shared_ptr<StorageState> store;  // may be absent: the elements step then does nothing
  std::shared_ptr<const ProductBootContract> contract;
};

BootPlan boot_steps(std::shared_ptr<StorageState> store, std::shared_ptr<const ProductBootContract> contract);

// Element type name -> "failed" flag, in byte order of the name.
using TypeOutcomes = std::map<std::string, bool>;

// Adds the type as "not failed" when missing; a `failed` outcome sets its flag for good.
void note_type_outcome(TypeOutcomes& outcomes, std::string_view element_type, bool failed);

// Walks the plan's steps; the error of the elements step ends the walk at once.
std::expected<void, std::string> run_boot_steps(const BootPlan& plan, BootEmitters& emitters,
                                                const BootHooks& hooks);

// One complete run: the steps, then one outcome line in the log ("Boot sequence completed
// successfully in {}", "Boot sequence failed in {}: {}" or "Boot sequence failed in {} due to
// emit error: {}"); the failure's text is also the result.
std::expected<void, std::string> run_boot_sequence(BootEventSink& sink, std::shared_ptr<StorageState> store,
                                                   LogState& log,
                                                   std::shared_ptr<const ProductBootContract> contract,
                                                   const BootHooks& hooks);

}  // namespace fellgrove
