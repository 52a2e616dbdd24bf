#pragma once
// The local half of one week's page (`load_seralune_week`): the mirror of the partner's week
// reply (its discussions and the member's own journal entries) and the week's syllabus from
// the store (summary with meeting date, the Workbook lessons of its sections, the stored
// meeting link). Both ensure the journey reference seed first.
//
// A discussion or journal entry that its mirror refuses (a blank body, an unknown week, an
// unusable id) is skipped with a warning and the page still answers; a failure of the store
// itself ends the mirror. The mirror elements of one reply are written in one transaction
// (a page of hundreds of posts costs one commit), so a failing store leaves none of them; the
// voice notes that the reply's entries no longer carry are removed just before it.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "element/seed_record.hpp"
#include "journey/journey_mirror_rules.hpp"
#include "journey/records/journey_views.hpp"
#include "support/core_error.hpp"

namespace fellgrove {
class StorageState;
}

namespace fellgrove::journey {

std::vector<SeraluneJournalEntryDto> collect_editable_journal_entries(const std::vector<SeraluneJournalEntryDto>& entries);

Status sync_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                 const std::vector<SeraluneCommentDto>& discussions,
                                 const std::vector<SeraluneJournalEntryDto>& journal_entries,
                                 const MirrorRefusal& refused);
// The same with the owner check that the week's own page then reads (`load_journey_week_records`
// with the same check lists the stored weeks once for both).
Status sync_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                 const std::vector<SeraluneCommentDto>& discussions,
                                 const std::vector<SeraluneJournalEntryDto>& journal_entries,
                                 const MirrorRefusal& refused, JourneyOwners& owners);

// The week view with `summary`, `lessons` and the stored meeting link in `meeting_embed_url`.
Result<SeraluneWeekView> load_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                                   std::string_view cohort_id, std::int64_t week_number);
Result<SeraluneWeekView> load_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                                   std::string_view cohort_id, std::int64_t week_number,
                                                   JourneyOwners& owners);

Result<SeraluneLessonView> journey_lesson_sections(ElementStoreAccess& store, std::string_view section_id);

}  // namespace fellgrove::journey
