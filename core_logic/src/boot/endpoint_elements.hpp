#pragma once
// The one step that the boot sequence and the one-time local seed share with the declarative
// API layer: making one endpoint element present for every built-in API definition. Both
// callers run it only when the product requires the "APIs" dimension. Safe from any thread; the
// store serialises its own work.

#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

// Creates the missing endpoint elements and rewrites those whose stored form differs; the first
// store or definition error is returned.
Status ensure_endpoint_elements(StorageState& store);

}  // namespace fellgrove
