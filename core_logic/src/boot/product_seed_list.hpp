#pragma once
// The product's whole seed list, in seeding order: the study catalogue (3 paths, 10
// resources), the books' 687 section and structure records, then each cohort followed by its
// 75 weeks: 852 records with the built-in data. Built anew on every call from the embedded
// files; no state, safe on any thread. A fault in the built-in book data stops the program.

#include <vector>

#include "boot/journey_syllabus.hpp"
#include "element/seed_record.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

Result<std::vector<SeedRecord>> build_seed_elements(const BookFiles& files, const JourneyLinks& links);

// `build_seed_elements` over the built-in books, stopping the program on a fault.
std::vector<SeedRecord> seed_elements(const JourneyLinks& links);

}  // namespace fellgrove
