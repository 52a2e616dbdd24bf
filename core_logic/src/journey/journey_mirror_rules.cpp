/*
 * Checks the ids and texts of partner records, routes a mirror's element writes, and looks up the
 * weeks and cohorts those records belong to. Writes go straight to the store or wait in two lists,
 * removals and pending elements, until commit runs them. The owner lookups share one week listing
 * that is loaded on first need.
 */
#include "journey/journey_mirror_rules.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "storage/element_store_access.hpp"
#include "storage/elements_by_ids.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove::journey {

// The result is a view into the caller's text and must not outlive it; partner_id makes the copy.
std::optional<std::string_view> trimmed_partner_id(std::string_view id) {
  const std::string_view trimmed = text::trim(id);
  if (trimmed.empty() || trimmed.size() > kMaxPartnerIdBytes) return std::nullopt;
  return trimmed;
}

Result<std::string> partner_id(std::string_view id, std::string_view entity) {
  if (const auto trimmed = trimmed_partner_id(id)) return std::string(*trimmed);
  return fail(CoreError::validation(fmt::format("Orlendel {} returned an invalid identifier", entity)));
}

Result<std::string> validate_journey_text(std::string_view text, std::string_view entity, std::size_t max_chars) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty()) return fail(CoreError::validation(fmt::format("Seralune {} cannot be empty", entity)));
  // Length is counted in characters after trimming, so surrounding blanks do not use up the limit.
  if (utf8::length(trimmed) > max_chars) {
    return fail(CoreError::validation(fmt::format("Seralune {} cannot exceed {} characters", entity, max_chars)));
  }
  return std::string(trimmed);
}

// Cohort "c" with week 3 gives "ORL-WEEK-c-03".
std::string week_origin(std::string_view cohort_id, std::int64_t week_number) {
  return fmt::format("ORL-WEEK-{}-{:02}", cohort_id, week_number);
}

// A null batch_store_ is what marks Straight mode in the methods below.
MirrorWrites::MirrorWrites(StorageState& store, Mode mode)
    : store_(store), batch_store_(mode == Mode::Batched ? &store : nullptr) {}

Status MirrorWrites::put(Element element) {
  if (batch_store_ == nullptr) return upsert_element(store_, element);
  pending_.push_back(std::move(element));
  return {};
}

Status MirrorWrites::remove(std::string_view element_id, std::string_view element_type) {
  // A write queued before this removal must go, or commit would bring the element back after
  // deleting it.
  std::erase_if(pending_, [&](const Element& element) {
    return element.element_id == element_id && element.element_type == element_type;
  });
  if (batch_store_ != nullptr) {
    removed_.emplace_back(element_type, element_id);
    return {};
  }
  auto stored = store_.get_element(element_id, element_type);
  if (!stored) return fail(std::move(stored.error()));
  if (!stored->has_value()) return {};
  return store_.delete_element(element_id, element_type);
}

Status MirrorWrites::commit() {
  // Sorting puts equal types side by side for one lookup per type, and lets unique drop an element
  // that was removed twice.
  std::ranges::sort(removed_);
  const auto [last, end] = std::ranges::unique(removed_);
  removed_.erase(last, end);
  for (auto group = removed_.begin(); group != removed_.end();) {
    const std::string type = group->first;
    std::vector<std::string> ids;
    for (; group != removed_.end() && group->first == type; ++group) ids.push_back(group->second);
    auto stored = get_elements_by_ids(*batch_store_, type, ids);
    if (!stored) return fail(std::move(stored.error()));
    for (const Element& element : *stored) {
      if (auto deleted = store_.delete_element(element.element_id, type); !deleted) return deleted;
    }
  }
  removed_.clear();
  // In Straight mode both lists are empty, so commit returns here without touching the null
  // batch_store_.
  if (pending_.empty()) return {};
  auto saved = batch_store_->save_elements_batch(pending_);
  // The queue is emptied even when the save failed, so a second commit does not retry these
  // elements.
  pending_.clear();
  return saved;
}

JourneyOwners::JourneyOwners(StorageState& store) : store_(store), kept_readings_(&store) {}

Status JourneyOwners::load_weeks() {
  // A failed listing leaves weeks_ unset, so the next lookup tries again.
  if (weeks_) return {};
  auto weeks = kept_readings_ != nullptr ? list_journey_weeks(*kept_readings_) : list_journey_weeks(store_);
  if (!weeks) return fail(std::move(weeks.error()));
  weeks_ = std::move(*weeks);
  return {};
}

Result<const JourneyWeekRecord*> JourneyOwners::week(std::string_view cohort_id, std::int64_t week_number) {
  if (auto loaded = load_weeks(); !loaded) return fail(std::move(loaded.error()));
  // The pointer leads into weeks_, which is not replaced once loaded.
  return find_journey_week(*weeks_, cohort_id, week_number);
}

Result<SeraluneCohortView> JourneyOwners::cohort_view(std::string_view cohort_id) {
  if (auto loaded = load_weeks(); !loaded) return fail(std::move(loaded.error()));
  return find_journey_cohort(store_, cohort_id, *weeks_);
}

Status JourneyOwners::cohort(std::string_view cohort_id) {
  if (std::ranges::find(known_cohorts_, cohort_id) != known_cohorts_.end()) return {};
  auto found = cohort_view(cohort_id);
  if (!found) return fail(std::move(found.error()));
  // Just the cohorts that were found are remembered; a failed one is looked up again next time.
  known_cohorts_.emplace_back(cohort_id);
  return {};
}

}  // namespace fellgrove::journey
