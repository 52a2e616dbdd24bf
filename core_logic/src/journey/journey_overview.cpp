/*
 * Joins the stored weeks to their cohorts by trimmed cohort id and hands back the sorted cohorts
 * with a default choice. The reference seed is ensured before either listing runs. Each cohort
 * takes its group of weeks out of the map, and journey_cohort_from_element then decides whether
 * that group is complete.
 */
#include "journey/journey_overview.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "journey/journey_weeks.hpp"
#include "journey/reference_seed.hpp"
#include "storage/protected_payload.hpp"
#include "storage/storage_state.hpp"

namespace fellgrove::journey {

Result<SeraluneAccessView> load_journey_cohorts(StorageState& store, std::span<const SeedRecord> seed_records) {
  if (auto seeded = ensure_journey_reference_seed(store, seed_records); !seeded) return fail(std::move(seeded.error()));
  auto weeks = list_journey_weeks(store);
  if (!weeks) return fail(std::move(weeks.error()));
  std::map<std::string, std::vector<JourneyWeekRecord>, std::less<>> by_cohort;
  for (auto& week : *weeks) by_cohort[week.cohort_id].push_back(std::move(week));

  auto cohorts = store.list_elements_by_type(kCohortType);
  if (!cohorts) return fail(std::move(cohorts.error()));
  SeraluneAccessView view;
  for (const Element& element : *cohorts) {
    auto attributes = read_element_payload(element, std::nullopt);
    if (!attributes) return fail(std::move(attributes.error()));
    std::vector<JourneyWeekRecord> own;
    // A second cohort element with the same CohortID finds the group already taken, gets no weeks
    // and fails the load on the week count.
    if (auto found = by_cohort.find(trimmed_text_attribute(*attributes, "CohortID")); found != by_cohort.end()) {
      own = std::move(found->second);
      by_cohort.erase(found);
    }
    auto cohort = journey_cohort_from_element(element, std::move(own));
    if (!cohort) return fail(std::move(cohort.error()));
    view.cohorts.push_back(std::move(*cohort));
  }
  // Stable, so cohorts with equal sort_order stay in listing order.
  std::ranges::stable_sort(view.cohorts, {}, &SeraluneCohortView::sort_order);
  if (view.cohorts.empty()) return fail(CoreError::storage("Orlendel Seralune cohort data is unavailable"));
  view.default_cohort_id = default_cohort_id(view.cohorts);
  return view;
}

}  // namespace fellgrove::journey
