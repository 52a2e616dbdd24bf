/*
 * Holds the two directions of week data: one mirrors received comments and journal entries into
 * the store, the other builds a week view from stored elements. Both align the reference seed
 * before they use cohorts or weeks, then work through a JourneyOwners object. Each has an overload
 * that creates that object for a single call, while the longer form lets a caller share one across
 * calls.
 */
#include "journey/week_view.hpp"

#include <fmt/format.h>

#include "journey/discussion_mirror.hpp"
#include "journey/journal_mirror.hpp"
#include "journey/journey_weeks.hpp"
#include "journey/reference_seed.hpp"
#include "storage/protected_payload.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"

namespace fellgrove::journey {

// Copies the matching entries in their original order and leaves the input untouched; the result
// is empty if none can be edited.
std::vector<SeraluneJournalEntryDto> collect_editable_journal_entries(const std::vector<SeraluneJournalEntryDto>& entries) {
  std::vector<SeraluneJournalEntryDto> editable;
  for (const auto& entry : entries) {
    if (entry.can_edit) editable.push_back(entry);
  }
  return editable;
}

Status sync_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                 const std::vector<SeraluneCommentDto>& discussions,
                                 const std::vector<SeraluneJournalEntryDto>& journal_entries,
                                 const MirrorRefusal& refused) {
  JourneyOwners owners(store);
  return sync_journey_week_records(store, seed_records, discussions, journal_entries, refused, owners);
}

Status sync_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                 const std::vector<SeraluneCommentDto>& discussions,
                                 const std::vector<SeraluneJournalEntryDto>& journal_entries,
                                 const MirrorRefusal& refused, JourneyOwners& owners) {
  // Comes before any use of owners, because alignment can delete, rewrite or add the very cohorts
  // and weeks that are looked up afterwards.
  if (auto seeded = ensure_journey_reference_seed(store, seed_records); !seeded) return seeded;
  if (auto listed = owners.prepare(); !listed) return listed;
  // One batch collects the writes of both loops. An upsert that returns an error leaves the
  // function before commit is reached.
  MirrorWrites writes(store, MirrorWrites::Mode::Batched);
  for (const auto& discussion : discussions) {
    if (auto written = upsert_journey_comment(writes, owners, discussion, &refused); !written) return written;
  }
  for (const auto& entry : journal_entries) {
    if (auto written = upsert_journey_journal_entry(writes, owners, entry, &refused); !written) return written;
  }
  return writes.commit();
}

Result<SeraluneLessonView> journey_lesson_sections(ElementStoreAccess& store, std::string_view section_id) {
  // The id is put in upper case to form the element id, so "l12" looks up "ACIM-SECTION-L12". The
  // error below shows the id as the caller gave it.
  auto element = store.get_element("ACIM-SECTION-" + text::ascii_uppercase(section_id), "ACIMSection");
  if (!element) return fail(std::move(element.error()));
  if (!element->has_value()) {
    // A section that is not there is an error and not an empty lesson, since a week that lists it
    // cannot be shown in full.
    return fail(CoreError::storage(fmt::format("ACIM lesson section '{}' not found", section_id)));
  }
  auto attributes = read_element_payload(**element, std::nullopt);
  if (!attributes) return fail(std::move(attributes.error()));
  SeraluneLessonView lesson;
  // Pairs each target member with its attribute name. All three are required, and the first that
  // fails ends the call, so a partly filled lesson is never returned.
  for (auto [field, name] : {std::pair{&lesson.section_id, "SectionID"}, std::pair{&lesson.title, "Title"},
                             std::pair{&lesson.plain_text, "PlainText"}}) {
    auto value = required_journey_attribute(*attributes, name, "lesson");
    if (!value) return fail(std::move(value.error()));
    *field = std::move(*value);
  }
  return lesson;
}

Result<SeraluneWeekView> load_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                                   std::string_view cohort_id, std::int64_t week_number) {
  JourneyOwners owners(store);
  return load_journey_week_records(store, seed_records, cohort_id, week_number, owners);
}

Result<SeraluneWeekView> load_journey_week_records(StorageState& store, std::span<const SeedRecord> seed_records,
                                                   std::string_view cohort_id, std::int64_t week_number,
                                                   JourneyOwners& owners) {
  if (auto seeded = ensure_journey_reference_seed(store, seed_records); !seeded) return fail(std::move(seeded.error()));
  // The cohort is resolved first because its start date is needed for the meeting dates; a failure
  // here is returned before the week is looked up.
  auto cohort = owners.cohort_view(cohort_id);
  if (!cohort) return fail(std::move(cohort.error()));
  auto found = owners.week(cohort_id, week_number);
  if (!found) return fail(std::move(found.error()));
  // Points to a record that this function does not own. The shorter overload destroys its owners
  // on return, so the view must take what it needs and not keep this pointer.
  const JourneyWeekRecord* week = *found;
  auto summary = journey_meeting_dates(*week, cohort->start_date);
  if (!summary) return fail(std::move(summary.error()));
  SeraluneWeekView view;
  view.summary = std::move(*summary);
  // Lessons follow the order of section_ids, and a repeated id gives a repeated lesson. One
  // section that cannot be read fails the whole view, while an empty list gives a view without
  // lessons.
  for (const auto& section_id : week->section_ids) {
    auto lesson = journey_lesson_sections(store, section_id);
    if (!lesson) return fail(std::move(lesson.error()));
    view.lessons.push_back(std::move(*lesson));
  }
  view.meeting_embed_url = week->meeting_embed_url;
  return view;
}

}  // namespace fellgrove::journey
