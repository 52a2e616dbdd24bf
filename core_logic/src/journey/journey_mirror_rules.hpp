#pragma once
// What the discussion and journal mirrors share: the partner id rule (an id that becomes part of
// a local element id is trimmed and must be 1 to 128 bytes of UTF-8), the text rule for bodies
// and names, the week origin "ORL-WEEK-{cohort}-{week:02}", and the owner check of a mirrored
// record, which lists the stored weeks once and answers every later lookup of the same check
// from that listing. Pure apart from the owner check's reads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element/element.hpp"
#include "journey/journey_weeks.hpp"
#include "storage/element_store_access.hpp"
#include "support/core_error.hpp"

namespace fellgrove {
class StorageState;
}

namespace fellgrove::journey {

inline constexpr std::size_t kMaxPartnerIdBytes = 128;

// Told of each partner record that a mirror refused while mirroring a whole reply: its kind
// ("discussion", "journal entry"), its partner id as received and the refusal. With one, a
// refused record is skipped instead of ending the mirror; a failing store still ends it.
using MirrorRefusal = std::function<void(std::string_view kind, std::string_view id, const CoreError& why)>;

// The trimmed id when it is neither blank nor longer than kMaxPartnerIdBytes, else none.
std::optional<std::string_view> trimmed_partner_id(std::string_view id);

// The trimmed id, or Validation "Orlendel {entity} returned an invalid identifier".
Result<std::string> partner_id(std::string_view id, std::string_view entity);

// The trimmed text: Validation "Seralune {entity} cannot be empty" when blank, "Seralune {entity}
// cannot exceed {max} characters" when longer than `max_chars` Unicode characters.
Result<std::string> validate_journey_text(std::string_view text, std::string_view entity, std::size_t max_chars);

std::string week_origin(std::string_view cohort_id, std::int64_t week_number);

// Where the element writes of a mirror go. Straight: each element is written as it is built
// (insert when absent, else update), through any store access. Batched: the elements of a whole
// reply are collected and written in one transaction by `commit` (the same end state: each is
// inserted or replaces its stored copy, later ones after earlier ones), so a week of hundreds of
// records costs one commit instead of one each; that batch is the store's own, so Batched needs
// the store itself. A removal drops every write of that element still pending, so the end state
// follows the order of the calls in both modes; Straight runs it at once, Batched looks up all
// removed elements of a commit in one store query and deletes those it finds before the batch
// is written.
class MirrorWrites {
 public:
  enum class Mode { Straight, Batched };
  // Straight.
  explicit MirrorWrites(ElementStoreAccess& store) : store_(store) {}
  MirrorWrites(StorageState& store, Mode mode);

  Status put(Element element);
  // Removes the element when it is stored (or pending); no error when it is neither.
  Status remove(std::string_view element_id, std::string_view element_type);
  Status commit();

 private:
  ElementStoreAccess& store_;
  StorageState* batch_store_ = nullptr;  // Batched only
  std::vector<Element> pending_;
  std::vector<std::pair<std::string, std::string>> removed_;  // (type, id), Batched only
};

// The stored weeks and cohorts that mirrored records must belong to. One check may serve many
// records of one command (a week reply, and the week's own page after it): it lists the stored
// weeks once, on first use, and answers every later lookup from that listing. The mirrors write
// no weeks, so the listing stays true for the command.
class JourneyOwners {
 public:
  explicit JourneyOwners(ElementStoreAccess& store) : store_(store) {}
  // On the store itself the listing takes the weeks it keeps read (`list_journey_weeks`).
  explicit JourneyOwners(StorageState& store);

  // Lists the stored weeks now, so that later week lookups fail only by not finding the week.
  Status prepare() { return load_weeks(); }

  // The week of that cohort and number (the lookup of `find_journey_week`); lives as long as
  // this check.
  Result<const JourneyWeekRecord*> week(std::string_view cohort_id, std::int64_t week_number);
  // Succeeds when the cohort reads with its weeks (the lookup of `find_journey_cohort`).
  Status cohort(std::string_view cohort_id);
  // The cohort's view with its weeks (`find_journey_cohort`).
  Result<SeraluneCohortView> cohort_view(std::string_view cohort_id);

 private:
  Status load_weeks();

  ElementStoreAccess& store_;
  StorageState* kept_readings_ = nullptr;  // the same store, when it is the store itself
  std::optional<std::vector<JourneyWeekRecord>> weeks_;
  std::vector<std::string> known_cohorts_;
};

}  // namespace fellgrove::journey
