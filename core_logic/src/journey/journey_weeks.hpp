#pragma once
// The cohorts and weeks of the Seralune programme as the store keeps them: one ORLJourneyCohort
// element per cohort and one ORLJourneyWeek element per cohort week, and their readers. A cohort
// has exactly 75 weeks numbered 1 to 75; week n meets on the cohort's start date plus
// 7 x (n - 1) days. The readers only read: every call lists the store afresh (its cache serves
// repeats) and may run beside any write. Listed from the store itself, the weeks keep beside it
// the records read from payloads they have already read (under a lock of their own), so an
// unchanged week is not read again.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "journey/records/journey_views.hpp"
#include "support/core_error.hpp"

namespace fellgrove {
class ElementStoreAccess;
class StorageState;
}

namespace fellgrove::journey {

inline constexpr std::string_view kCohortType = "ORLJourneyCohort";
inline constexpr std::string_view kWeekType = "ORLJourneyWeek";
inline constexpr std::int64_t kWeeksPerCohort = 75;

// One week as read from its element.
struct JourneyWeekRecord {
  std::string id;  // the element id
  std::string cohort_id;
  std::int64_t week_number = 0;  // 0 when the stored value is no 64-bit JSON integer
  std::string focus;
  std::vector<std::int64_t> lesson_numbers;
  std::vector<std::string> section_ids;
  std::string meeting_embed_url;
  std::vector<SeraluneConnectionView> connection_links;

  friend bool operator==(const JourneyWeekRecord&, const JourneyWeekRecord&) = default;
};

// The named attribute as trimmed text; Validation "Orlendel Seralune {entity} is missing {name}"
// when it is absent, not a text or blank.
Result<std::string> required_journey_attribute(const nlohmann::json& attributes, std::string_view name,
                                               std::string_view entity);

// A JSON integer within the signed 64-bit range, else none.
std::optional<std::int64_t> json_i64(const nlohmann::json& value);

// A text attribute trimmed; empty when absent or not a text.
std::string trimmed_text_attribute(const nlohmann::json& attributes, std::string_view name);

Result<JourneyWeekRecord> journey_week_from_element(const Element& element);

// One usable entry of ConnectionLinks (an object whose Label and URL are non-blank texts).
std::optional<SeraluneConnectionView> journey_connection_link(const nlohmann::json& entry);

// Every stored week in the store's listing order; the first week that does not read fails the
// listing with its error. Through any access (a transaction, a test double) every week is read.
Result<std::vector<JourneyWeekRecord>> list_journey_weeks(ElementStoreAccess& store);
// The same from the store itself, which keeps beside it the weeks read before: a week whose
// stored payload is byte for byte the one read then is taken from that reading.
Result<std::vector<JourneyWeekRecord>> list_journey_weeks(StorageState& store);

// The week's summary with its meeting date, from the cohort's start date text.
Result<SeraluneWeekSummaryView> journey_meeting_dates(const JourneyWeekRecord& week, std::string_view start_date);

// The cohort's view with its weeks (consumed), which must be exactly weeks 1 to 75.
Result<SeraluneCohortView> journey_cohort_from_element(const Element& cohort, std::vector<JourneyWeekRecord> weeks);

// The first cohort whose trimmed CohortID equals `cohort_id` exactly, with its weeks; Storage
// "Seralune cohort '{}' not found" when there is none.
Result<SeraluneCohortView> find_journey_cohort(ElementStoreAccess& store, std::string_view cohort_id);
// The same with the stored weeks already listed (`list_journey_weeks`), for a caller that looks
// up several cohorts or weeks in one operation.
Result<SeraluneCohortView> find_journey_cohort(ElementStoreAccess& store, std::string_view cohort_id,
                                               std::span<const JourneyWeekRecord> weeks);
// The first week of that cohort id and number among the listed weeks.
Result<const JourneyWeekRecord*> find_journey_week(std::span<const JourneyWeekRecord> weeks,
                                                   std::string_view cohort_id, std::int64_t week_number);

// The first week of that cohort id and number; Storage "Seralune week '{}' for cohort '{}' not
// found" when there is none.
Result<JourneyWeekRecord> find_journey_week(ElementStoreAccess& store, std::string_view cohort_id, std::int64_t week_number);

}  // namespace fellgrove::journey
