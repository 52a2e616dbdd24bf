/*
 * Aligns the stored journey elements with the seed records, guarded by a version mark in the
 * store's metadata. The entry point checks the mark, takes the store's lock, checks again and then
 * runs the alignment, which deletes stale weeks, refreshes stored ones, adds missing records and
 * writes the mark last. Any step that returns an error ends the run before the mark is written, so
 * the next call starts over. Repeating is harmless to finished work, since equal weeks are skipped
 * and present records are not added again.
 */
#include "journey/reference_seed.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "journey/journey_weeks.hpp"
#include "storage/protected_payload.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"

namespace fellgrove::journey {
namespace {

constexpr std::string_view kSectionType = "ACIMSection";
constexpr std::string_view kStructureType = "IAMStructure";
constexpr std::string_view kWorkbookStructure = "IAM-VEYRITH-WORKBOOK";
// MeetingEmbedURL is left out on purpose: adding it here would overwrite links that facilitators
// have set. refresh_week handles it under its own rule.
constexpr std::string_view kOwnedWeekAttributes[] = {"CohortID", "WeekNumber", "Focus", "LessonNumbers", "SectionIDs"};

// Kept with the store (one per store), so runs on one store take turns.
struct ReferenceSeedLock {
  std::mutex mutex;
};

bool is_integer(const nlohmann::json& v) { return v.is_number_integer(); }

std::string text_of(const nlohmann::json& attributes, std::string_view name) {
  return trimmed_text_attribute(attributes, name);
}

// Walks all stored weeks, including those of cohorts outside the seed, so one unreadable payload
// stops the run. Without any week in the seed, seeded_cohorts is empty and nothing is deleted.
Status remove_stale_weeks(StorageState& store, const std::set<std::string>& seed_week_ids,
                          const std::set<std::string>& seeded_cohorts) {
  auto stored = store.list_elements_by_type(kWeekType);
  if (!stored) return fail(std::move(stored.error()));
  for (const Element& week : *stored) {
    auto attributes = read_element_payload(week, std::nullopt);
    if (!attributes) return fail(std::move(attributes.error()));
    // Both conditions are needed: the cohort test protects weeks of cohorts that the seed does not
    // know, and the id test keeps the weeks that are about to be refreshed.
    if (seeded_cohorts.contains(text_of(*attributes, "CohortID")) && !seed_week_ids.contains(week.element_id)) {
      if (auto removed = store.delete_element(week.element_id, kWeekType); !removed) return removed;
    }
  }
  return {};
}

Status refresh_week(StorageState& store, const SeedRecord& record) {
  const std::string seed_link = text_of(record.attributes, "MeetingEmbedURL");
  auto stored = store.get_element(record.id, kWeekType);
  if (!stored) return fail(std::move(stored.error()));
  // A week that is not stored yet is no error; align adds it later with the missing records.
  if (!stored->has_value()) return {};
  Element element = std::move(**stored);
  auto attributes = read_element_payload(element, std::nullopt);
  if (!attributes) return fail(std::move(attributes.error()));
  if (!attributes->is_object()) {
    return fail(CoreError::validation("Seralune week seed '" + record.id + "' does not contain an attribute object"));
  }
  bool changed = false;
  for (std::string_view name : kOwnedWeekAttributes) {
    auto seeded = record.attributes.find(name);
    // An attribute that the seed record lacks leaves the stored value alone; it is not removed.
    if (seeded == record.attributes.end()) continue;
    auto current = attributes->find(name);
    if (current == attributes->end() || !strictly_equal(*current, *seeded)) {
      (*attributes)[std::string(name)] = *seeded;
      changed = true;
    }
  }
  if (!seed_link.empty()) {
    auto link = attributes->find("MeetingEmbedURL");
    // The stored link is replaced only if it is absent, not a string or of zero length. Any other
    // text, even a single space, counts as set and stays.
    if (link == attributes->end() || !link->is_string() || link->get_ref<const std::string&>().empty()) {
      (*attributes)["MeetingEmbedURL"] = seed_link;
      changed = true;
    }
  }
  // An unchanged week is not written and keeps its revision, so a repeated run does not make it
  // look edited.
  if (!changed) return {};
  // Unlike in tag_seed_provenance, a failed draw is an error here, and the stored week stays as it
  // was.
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));
  const std::string blob = wrap_attributes(kWeekType, std::move(*attributes));
  element.element_data_blob = Bytes(blob.begin(), blob.end());
  element.element_revision = std::move(*revision);
  return store.update_element(element);
}

// The caller must hold the store's lock.
Status align(StorageState& store, std::span<const SeedRecord> seed_records) {
  // These point into seed_records, so its storage must stay in place until the function returns.
  std::vector<const SeedRecord*> journey;
  for (const auto& record : seed_records) {
    if (is_journey_seed_element(record)) journey.push_back(&record);
  }
  std::set<std::string> seed_week_ids;
  std::set<std::string> seeded_cohorts;
  for (const SeedRecord* record : journey) {
    if (record->element_type != kWeekType) continue;
    seed_week_ids.insert(record->id);
    seeded_cohorts.insert(text_of(record->attributes, "CohortID"));
  }
  if (auto removed = remove_stale_weeks(store, seed_week_ids, seeded_cohorts); !removed) return removed;

  // Keyed by type and id together, so an element of another type with the same id does not hide a
  // missing record.
  std::set<std::pair<std::string, std::string>> existing;
  std::vector<std::string_view> types;
  for (const SeedRecord* record : journey) {
    // Keeps each type once, so the store is listed once per type and not once per record.
    if (std::ranges::find(types, record->element_type) == types.end()) types.push_back(record->element_type);
  }
  for (std::string_view type : types) {
    auto stored = store.list_elements_by_type(type);
    if (!stored) return fail(std::move(stored.error()));
    for (const Element& element : *stored) existing.emplace(element.element_type, element.element_id);
  }

  for (const SeedRecord* record : journey) {
    if (record->element_type != kWeekType) continue;
    if (auto refreshed = refresh_week(store, *record); !refreshed) return refreshed;
  }

  std::vector<Element> missing;
  for (const SeedRecord* record : journey) {
    // Only absent records are collected, which is why stored cohorts, sections and structures stay
    // untouched.
    if (!existing.contains({record->element_type, record->id})) missing.push_back(tag_seed_provenance(*record));
  }
  if (!missing.empty()) {
    if (auto saved = store.save_elements_batch(missing); !saved) return saved;
  }
  // Must stay the last write. Set any earlier, a later failure would leave a half-aligned store
  // that passes for finished.
  return store.set_engine_metadata(kReferenceSeedVersionKey, kReferenceSeedVersion);
}

Result<bool> aligned(StorageState& store) {
  auto version = store.get_engine_metadata(kReferenceSeedVersionKey);
  if (!version) return fail(std::move(version.error()));
  // Compares for equality, not order: a missing mark or any different version, even a newer one,
  // leads to a new alignment.
  return version->has_value() && **version == kReferenceSeedVersion;
}

}  // namespace

bool strictly_equal(const nlohmann::json& a, const nlohmann::json& b) {
  // Must come before the type check, because the JSON library keeps signed and unsigned integers
  // as different types. A 7 parsed from text and a 7 set from an int are equal here, while 7 and
  // 7.0 are not.
  if (is_integer(a) || is_integer(b)) return is_integer(a) && is_integer(b) && a == b;
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!strictly_equal(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    // With equal sizes and unique keys, finding each key of a in b is enough; b cannot hold an
    // extra one.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !strictly_equal(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

bool is_journey_seed_element(const SeedRecord& record) {
  // Of the structures only the workbook one counts; seed records of other kinds are ignored by
  // align.
  return record.element_type == kSectionType || record.element_type == kWeekType ||
         record.element_type == kCohortType || (record.element_type == kStructureType && record.id == kWorkbookStructure);
}

Element tag_seed_provenance(const SeedRecord& record) {
  Element element = new_element_of_type(record.id, record.element_type, record.path, record.attributes);
  element.element_topic = record.created_by;
  // A structure carries its kind as bare text, while the other types carry a JSON object with
  // category, localOnly and source.
  if (record.element_type == kStructureType) {
    element.element_meta_data = record.kind;
  } else {
    element.element_meta_data =
        nlohmann::json{{"category", record.kind},
                       {"localOnly", true},
                       {"source", record.element_type == kSectionType ? "veyrith-dataset" : "seralune-syllabus"}}
            .dump();
  }
  // A revision that cannot be drawn leaves the field empty rather than failing the seed.
  if (auto revision = new_revision()) element.element_revision = std::move(*revision);
  return element;
}

Status ensure_journey_reference_seed(StorageState& store, std::span<const SeedRecord> seed_records) {
  auto done = aligned(store);
  if (!done) return fail(std::move(done.error()));
  if (*done) return {};
  auto& lock = store.derived_cache<ReferenceSeedLock>();
  // Held through the whole alignment, so a waiting run finds the new version in its second check
  // and leaves without writing.
  std::lock_guard held(lock.mutex);
  // Another run may have aligned the store while this one waited.
  done = aligned(store);
  if (!done) return fail(std::move(done.error()));
  if (*done) return {};
  return align(store, seed_records);
}

}  // namespace fellgrove::journey
