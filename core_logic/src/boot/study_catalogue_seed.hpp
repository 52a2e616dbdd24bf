#pragma once
// The partner site's study catalogue as seed records: three guided study paths and the ten
// study resources they name, built anew on every call. No state; safe on any thread.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "element/seed_record.hpp"

namespace fellgrove {

// One "ORLResource" record; the id is written as given (by convention "ORL-RESOURCE-" and the
// slug in upper case).
SeedRecord study_resource_element(std::string_view id, std::string_view slug, std::string_view key_stem,
                                  std::string_view format, std::string_view topic,
                                  const std::vector<std::string_view>& emotion_tags, std::string_view level,
                                  std::uint64_t estimated_minutes,
                                  const std::array<std::string_view, 2>& collection_keys, bool featured,
                                  std::uint64_t sort_order);

// The three "ORLStudyPath" records in display order, then the ten "ORLResource" records by
// SortOrder: the first 13 records of the product's seed list.
std::vector<SeedRecord> study_catalogue_records();

}  // namespace fellgrove
