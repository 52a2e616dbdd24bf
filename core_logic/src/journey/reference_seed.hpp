#pragma once
// Brings the store's journey data (book sections, the Workbook structure, cohorts and weeks) up
// to the program's built-in version, once per version: stale weeks of the seeded cohorts go, the
// syllabus attributes of stored weeks (CohortID, WeekNumber, Focus, LessonNumbers, SectionIDs)
// are overwritten where they differ (strict JSON equality: 7 and 7.0 differ), an empty meeting
// link gets the built-in one, missing records are added in one batch, and the version is stored
// under "orl_seralune_reference_seed_version". Facilitator-managed fields (a non-empty
// MeetingEmbedURL, ConnectionLinks, unknown attributes) and stored cohorts, sections and
// structures are never changed.
//
// Runs before every journey operation; when the store is aligned it costs one metadata read.
// Runs of one store are serialised by a lock kept with the store, so two operations that start
// together on an unaligned store do not both align it.

#include <span>
#include <string_view>

#include "element/seed_record.hpp"
#include "element/element.hpp"
#include "support/core_error.hpp"

namespace fellgrove {
class StorageState;
}

namespace fellgrove::journey {

inline constexpr std::string_view kReferenceSeedVersionKey = "orl_seralune_reference_seed_version";
inline constexpr std::string_view kReferenceSeedVersion = "2026-09-03-syllabus-week-alignment-v2";

Status ensure_journey_reference_seed(StorageState& store, std::span<const SeedRecord> seed_records);

bool is_journey_seed_element(const SeedRecord& record);

// The element written for a seed record missing from the store, with its provenance metadata.
Element tag_seed_provenance(const SeedRecord& record);

// JSON equality where the type counts too: integers and floats differ, arrays and objects
// compare member by member.
bool strictly_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace fellgrove::journey
