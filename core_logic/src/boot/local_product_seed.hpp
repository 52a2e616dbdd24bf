#pragma once
// The one-time local product seed: fills a fresh store with the product's built-in content in
// one pass (the contract's seed records, and for the dimensions a contract requires the colour
// palette, the world timeline, the demonstration question set and the API endpoint elements;
// the contract's own question-set and mediation texts whatever the dimensions), and the marker
// in the store's engine metadata that says the store was seeded. The seed never sets the marker
// itself: its callers set it once the account they create exists.
//
// Every existing element is rewritten (with a new revision), so a seed run again after a partial
// run completes the store. Each store call takes the store's own locks; the seed holds none
// across calls, so callers that must not interleave with the boot sequence take
// `ProductBootContractState::serialise_boot_work()` around it. Nothing is rolled back on failure.

#include <functional>
#include <memory>
#include <string_view>

#include "boot/product_boot_contract.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::string_view kLocalProductSeedKey = "local_product_seed_completed";

// The seeding steps of other subsystems.
struct SeedHooks {
  std::function<Status(StorageState&)> ensure_endpoints;
  std::function<Status(StorageState&)> seed_embedded_question_sets;
  std::function<Status(StorageState&, std::string_view template_json)> seed_question_set_from_json;
  std::function<Status(StorageState&, std::string_view yaml_text)> upsert_mediation_yaml_definition;
  std::function<Status(StorageState&, std::string_view json_text)> upsert_mediation_json_catalog;
  // Brings what services derive from the stored elements (the book search's index) in step once
  // the seed has written; may be empty, and its failure is the service's to report when used.
  std::function<Status(StorageState&)> index_sections;
};

// The engine's own steps: the API layer's endpoint elements of `endpoints`, the program's
// registry (the step fails when it is absent), the question-set seeding, the mediation
// definition seeding (the book search lies above the boot: the program sets `index_sections`
// itself). A hook left empty fails with an Internal error naming what is missing, so a contract
// that asked for it could never pass for seeded.
SeedHooks default_seed_hooks(std::shared_ptr<const api::ApiEndpointRegistry> endpoints);

// The first error met ends the seed and is returned unchanged.
Status seed_local_product_content(StorageState& store, const ProductBootContract& contract, const SeedHooks& hooks);

// True only when the marker holds exactly "true".
Result<bool> is_local_product_seeded(StorageState& store);

// Writes "true" under the marker.
Status mark_local_product_seeded(StorageState& store);

}  // namespace fellgrove
