#pragma once
// The programme as the store holds it (the reply of `load_seralune`): every cohort with its 75
// weeks, ordered by SortOrder (stable), and the cohort the interface opens by default. Ensures
// the journey reference seed first. One damaged cohort or week fails the whole overview.

#include <span>

#include "element/seed_record.hpp"
#include "journey/records/journey_views.hpp"
#include "support/core_error.hpp"

namespace fellgrove {
class StorageState;
}

namespace fellgrove::journey {

Result<SeraluneAccessView> load_journey_cohorts(StorageState& store, std::span<const SeedRecord> seed_records);

}  // namespace fellgrove::journey
