#pragma once
// The one step that the boot sequence and the one-time local seed share with the declarative
// API layer: making one endpoint element present for every definition of the program's endpoint
// registry, the one the setup step built from the configuration. Both callers run it only when
// the product requires the "APIs" dimension. Safe from any thread; the store serialises its own
// work.

#include <functional>
#include <memory>

#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

// The step over `endpoints`: it creates the missing endpoint elements and rewrites those whose
// stored form differs; the first store error is returned. Without a registry (the caller had
// none from the configuration) the step fails with `api::registry_read_before_configuration()`
// and writes nothing.
std::function<Status(StorageState&)> endpoint_elements_step(std::shared_ptr<const api::ApiEndpointRegistry> endpoints);

}  // namespace fellgrove
