/*
 * Turns stored cohort and week elements into records and views, checking them on the way. Week
 * payloads are read leniently into records first; the strict rules on numbering and dates apply
 * only when a cohort view is built from them. The listing can reuse earlier readings kept beside
 * the store, which are shared between callers and guarded by a mutex. The finders combine a cohort
 * lookup with such a listing, or with one the caller already holds.
 */
#include "journey/journey_weeks.hpp"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "journey/journey_dates.hpp"
#include "storage/protected_payload.hpp"
#include "storage/element_store_access.hpp"
#include "storage/storage_state.hpp"
#include "support/json_integer.hpp"
#include "support/text.hpp"

namespace fellgrove::journey {
namespace {

constexpr std::int64_t kDaysPerWeek = 7;

CoreError invalid_date(std::string_view label, std::string_view text, std::string_view reason) {
  return CoreError::validation(fmt::format("Invalid {} date '{}': {}", label, text, reason));
}

// The label goes into the error text, which tells a bad start date from a bad end date.
Result<CalendarDate> cohort_date(std::string_view label, std::string_view text) {
  auto date = parse_journey_date(text);
  if (!date) return fail(invalid_date(label, text, date.error()));
  return *date;
}

// A payload that is not an object counts as having no attributes. The pointer borrows from
// `attributes` and must not outlive it; a stored JSON null gives a non-null pointer, so callers
// still check the type.
const nlohmann::json* member(const nlohmann::json& attributes, std::string_view name) {
  if (!attributes.is_object()) return nullptr;
  auto it = attributes.find(name);
  return it == attributes.end() ? nullptr : &*it;
}

// The weeks read so far, each with the stored payload it was read from, kept beside the store.
// Reading the payloads is most of the work of a listing, and every programme page's overview
// lists them all; a week is read from its id and payload alone, so one whose stored payload is
// byte for byte the one read before reads as the same record, and only new or changed weeks are
// read again.
struct WeekReadings {
  struct Reading {
    std::optional<Bytes> payload;
    JourneyWeekRecord week;
  };
  // Guards by_id, which concurrent listings of the same store share.
  std::mutex mutex;
  std::unordered_map<std::string, Reading> by_id;
};

// The stored weeks, each read from its payload unless `kept` holds a reading of the same payload;
// `kept` then holds the readings of this listing.
Result<std::vector<JourneyWeekRecord>> read_weeks(ElementStoreAccess& store, WeekReadings* kept) {
  auto elements = store.list_elements_by_type(kWeekType);
  if (!elements) return fail(std::move(elements.error()));
  std::vector<JourneyWeekRecord> weeks;
  weeks.reserve(elements->size());
  // Without kept readings there is nothing shared, so this path takes no lock and decodes each
  // element.
  if (kept == nullptr) {
    for (const Element& element : *elements) {
      auto week = journey_week_from_element(element);
      if (!week) return fail(std::move(week.error()));
      weeks.push_back(std::move(*week));
    }
    return weeks;
  }
  WeekReadings& readings = *kept;
  // Taken after the elements were fetched, so the store's listing does not run under it. A listing
  // fetched earlier may get the lock later and put back older readings; that costs a new decoding
  // next time but gives no wrong record, because payloads are compared before reuse.
  std::lock_guard held(readings.mutex);
  // The pointers lead into `elements`, which must not grow or shrink until the payloads are moved
  // out below.
  std::vector<std::pair<Element*, std::size_t>> read_now;  // and their place in `weeks`
  for (Element& element : *elements) {
    auto known = readings.by_id.find(element.element_id);
    if (known != readings.by_id.end() && element.element_data_blob == known->second.payload) {
      weeks.push_back(known->second.week);
      continue;
    }
    auto week = journey_week_from_element(element);
    // Returning here leaves by_id untouched, so the earlier readings survive a failed listing.
    if (!week) return fail(std::move(week.error()));
    // weeks.size() is read before the push, so it is the index this week is about to get.
    read_now.emplace_back(&element, weeks.size());
    weeks.push_back(std::move(*week));
  }
  // Only the weeks of this listing stay: one removed from the store is forgotten with it.
  if (!read_now.empty() || readings.by_id.size() != weeks.size()) {
    // Rebuilding is skipped when nothing changed. With A, B and C kept and only A and B listed,
    // nothing was read now but 3 differs from 2, so C is dropped. If C is replaced by D the sizes
    // match, but D was read now, which also leads here.
    std::unordered_map<std::string, WeekReadings::Reading> now_kept;
    now_kept.reserve(weeks.size());
    for (const JourneyWeekRecord& week : weeks) {
      auto known = readings.by_id.find(week.id);
      // Moves the reading over instead of copying it. For a changed week this is still the old
      // reading, replaced in the next loop.
      if (known != readings.by_id.end()) now_kept.insert(std::move(*known));
    }
    for (auto [element, at] : read_now) {
      // insert_or_assign is needed because a plain insert would keep the old reading of a changed
      // week. The record is copied, since `weeks` is also the return value.
      now_kept.insert_or_assign(element->element_id, WeekReadings::Reading{std::move(element->element_data_blob), weeks[at]});
    }
    readings.by_id = std::move(now_kept);
  }
  return weeks;
}

}  // namespace

std::optional<std::int64_t> json_i64(const nlohmann::json& value) { return json_integer<std::int64_t>(value); }

std::string trimmed_text_attribute(const nlohmann::json& attributes, std::string_view name) {
  const auto* value = member(attributes, name);
  if (value == nullptr || !value->is_string()) return {};
  return std::string(text::trim(value->get_ref<const std::string&>()));
}

Result<std::string> required_journey_attribute(const nlohmann::json& attributes, std::string_view name,
                                               std::string_view entity) {
  std::string value = trimmed_text_attribute(attributes, name);
  if (value.empty()) return fail(CoreError::validation(fmt::format("Orlendel Seralune {} is missing {}", entity, name)));
  return value;
}

// An unusable entry gives no value instead of an error, so the week keeps its other links and
// still reads.
std::optional<SeraluneConnectionView> journey_connection_link(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  std::string label = trimmed_text_attribute(entry, "Label");
  std::string url = trimmed_text_attribute(entry, "URL");
  if (label.empty() || url.empty()) return std::nullopt;
  return SeraluneConnectionView{.label = std::move(label), .url = std::move(url), .resource_type = "link"};
}

// Only an unreadable payload or a missing CohortID or Focus fails the week. The other attributes
// fall back to 0 or empty, and unusable list entries are left out.
Result<JourneyWeekRecord> journey_week_from_element(const Element& element) {
  auto attributes = read_element_payload(element, std::nullopt);
  if (!attributes) return fail(std::move(attributes.error()));
  JourneyWeekRecord week;
  week.id = element.element_id;
  auto cohort = required_journey_attribute(*attributes, "CohortID", "week");
  if (!cohort) return fail(std::move(cohort.error()));
  week.cohort_id = std::move(*cohort);
  // A week that ends up with number 0 is still listed, but it makes its cohort fail later, since
  // journey_meeting_dates accepts only 1 to 75.
  if (const auto* number = member(*attributes, "WeekNumber")) week.week_number = json_i64(*number).value_or(0);
  auto focus = required_journey_attribute(*attributes, "Focus", "week");
  if (!focus) return fail(std::move(focus.error()));
  week.focus = std::move(*focus);
  if (const auto* lessons = member(*attributes, "LessonNumbers"); lessons != nullptr && lessons->is_array()) {
    for (const auto& n : *lessons) {
      // Entries that are not integers are skipped: [1, "2", 3] gives 1 and 3.
      if (auto value = json_i64(n)) week.lesson_numbers.push_back(*value);
    }
  }
  if (const auto* sections = member(*attributes, "SectionIDs"); sections != nullptr && sections->is_array()) {
    for (const auto& s : *sections) {
      if (!s.is_string()) continue;
      std::string_view id = text::trim(s.get_ref<const std::string&>());
      if (!id.empty()) week.section_ids.emplace_back(id);
    }
  }
  week.meeting_embed_url = trimmed_text_attribute(*attributes, "MeetingEmbedURL");
  if (const auto* links = member(*attributes, "ConnectionLinks"); links != nullptr && links->is_array()) {
    for (const auto& entry : *links) {
      if (auto link = journey_connection_link(entry)) week.connection_links.push_back(std::move(*link));
    }
  }
  return week;
}

Result<std::vector<JourneyWeekRecord>> list_journey_weeks(ElementStoreAccess& store) {
  return read_weeks(store, nullptr);
}

// The overload is picked by the static type of the argument. The finders below hold their store as
// ElementStoreAccess, so they decode every week even when given a StorageState.
Result<std::vector<JourneyWeekRecord>> list_journey_weeks(StorageState& store) {
  return read_weeks(store, &store.derived_cache<WeekReadings>());
}

Result<SeraluneWeekSummaryView> journey_meeting_dates(const JourneyWeekRecord& week, std::string_view start_date) {
  // Checked before the multiplication below, which keeps the day offset between 0 and 518.
  if (week.week_number < 1 || week.week_number > kWeeksPerCohort) {
    return fail(CoreError::validation(
        fmt::format("Seralune week number '{}' is outside 1-{}", week.week_number, kWeeksPerCohort)));
  }
  auto start = cohort_date("cohort start", start_date);
  if (!start) return fail(std::move(start.error()));
  // Week 1 meets on the start date itself; week 3 meets (3 - 1) x 7 = 14 days later, so a start on
  // 1 January gives 15 January.
  auto meeting = add_days(*start, (week.week_number - 1) * kDaysPerWeek);
  if (!meeting) return fail(CoreError::validation("Seralune meeting date overflow"));
  return SeraluneWeekSummaryView{.id = week.id,
                                 .cohort_id = week.cohort_id,
                                 .week_number = week.week_number,
                                 .meeting_date = format_journey_date(*meeting),
                                 .focus = week.focus,
                                 .lesson_numbers = week.lesson_numbers,
                                 .has_meeting_video = !week.meeting_embed_url.empty()};
}

Result<SeraluneCohortView> journey_cohort_from_element(const Element& cohort, std::vector<JourneyWeekRecord> weeks) {
  auto attributes = read_element_payload(cohort, std::nullopt);
  if (!attributes) return fail(std::move(attributes.error()));
  auto id = required_journey_attribute(*attributes, "CohortID", "cohort");
  if (!id) return fail(std::move(id.error()));
  auto start = required_journey_attribute(*attributes, "StartDate", "cohort");
  if (!start) return fail(std::move(start.error()));
  // Parsed only to refuse a bad date before any week is looked at; the view keeps the stored text,
  // and journey_meeting_dates parses it again.
  if (auto parsed = cohort_date("cohort start", *start); !parsed) return fail(std::move(parsed.error()));
  auto end = required_journey_attribute(*attributes, "EndDate", "cohort");
  if (!end) return fail(std::move(end.error()));
  if (auto parsed = cohort_date("cohort end", *end); !parsed) return fail(std::move(parsed.error()));

  // The position check further down relies on this order.
  std::ranges::stable_sort(weeks, {}, &JourneyWeekRecord::week_number);
  SeraluneCohortView view;
  view.weeks.reserve(weeks.size());
  for (const auto& week : weeks) {
    auto summary = journey_meeting_dates(week, *start);
    // Number errors come before the count check: a 76th week numbered 76 is reported as out of
    // range, not as a wrong count.
    if (!summary) return fail(std::move(summary.error()));
    view.weeks.push_back(std::move(*summary));
  }
  weeks.clear();
  if (view.weeks.size() != static_cast<std::size_t>(kWeeksPerCohort)) {
    return fail(CoreError::validation(
        fmt::format("Seralune cohort '{}' must contain exactly {} weeks", *id, kWeeksPerCohort)));
  }
  // With 75 sorted weeks, index k must hold number k + 1. For 1, 2, 2, 4 up to 75 the count is
  // right, but index 2 holds 2 instead of 3, so the cohort is refused.
  for (std::size_t k = 0; k < view.weeks.size(); ++k) {
    if (view.weeks[k].week_number != static_cast<std::int64_t>(k + 1)) {
      return fail(CoreError::validation(fmt::format("Seralune cohort '{}' has a missing or duplicate week", *id)));
    }
  }
  auto title = required_journey_attribute(*attributes, "Title", "cohort");
  if (!title) return fail(std::move(title.error()));
  auto status = required_journey_attribute(*attributes, "Status", "cohort");
  if (!status) return fail(std::move(status.error()));
  view.id = std::move(*id);
  view.title = std::move(*title);
  view.start_date = std::move(*start);
  view.end_date = std::move(*end);
  view.status = std::move(*status);
  if (const auto* order = member(*attributes, "SortOrder")) view.sort_order = json_i64(*order).value_or(0);
  return view;
}

namespace {

// The first cohort element whose trimmed CohortID is `cohort_id`, from the cohorts' listing.
Result<Element> stored_cohort(ElementStoreAccess& store, std::string_view cohort_id) {
  auto cohorts = store.list_elements_by_type(kCohortType);
  if (!cohorts) return fail(std::move(cohorts.error()));
  for (Element& element : *cohorts) {
    // A cohort whose payload does not read is passed over, so it cannot block the lookup of
    // another one. If it is the one asked for, the answer is "not found".
    auto attributes = read_element_payload(element, std::nullopt);
    if (attributes && trimmed_text_attribute(*attributes, "CohortID") == cohort_id) return std::move(element);
  }
  return fail(CoreError::storage(fmt::format("Seralune cohort '{}' not found", cohort_id)));
}

// Copies the matching weeks, because the span belongs to the caller while
// journey_cohort_from_element consumes its vector.
std::vector<JourneyWeekRecord> weeks_of(std::span<const JourneyWeekRecord> weeks, std::string_view cohort_id) {
  std::vector<JourneyWeekRecord> own;
  for (const auto& week : weeks) {
    if (week.cohort_id == cohort_id) own.push_back(week);
  }
  return own;
}

}  // namespace

// The cohort is looked up first, so an unknown id fails without decoding the weeks. After that,
// one unreadable week of any cohort fails the call.
Result<SeraluneCohortView> find_journey_cohort(ElementStoreAccess& store, std::string_view cohort_id) {
  auto cohort = stored_cohort(store, cohort_id);
  if (!cohort) return fail(std::move(cohort.error()));
  auto weeks = list_journey_weeks(store);
  if (!weeks) return fail(std::move(weeks.error()));
  return journey_cohort_from_element(*cohort, weeks_of(*weeks, cohort_id));
}

// `weeks` must hold the full listing: a cohort with fewer than 75 of its weeks in it is refused.
Result<SeraluneCohortView> find_journey_cohort(ElementStoreAccess& store, std::string_view cohort_id,
                                               std::span<const JourneyWeekRecord> weeks) {
  auto cohort = stored_cohort(store, cohort_id);
  if (!cohort) return fail(std::move(cohort.error()));
  return journey_cohort_from_element(*cohort, weeks_of(weeks, cohort_id));
}

// The pointer leads into the caller's weeks and is valid only as long as they are.
Result<const JourneyWeekRecord*> find_journey_week(std::span<const JourneyWeekRecord> weeks,
                                                   std::string_view cohort_id, std::int64_t week_number) {
  for (const auto& week : weeks) {
    if (week.cohort_id == cohort_id && week.week_number == week_number) return &week;
  }
  return fail(CoreError::storage(fmt::format("Seralune week '{}' for cohort '{}' not found", week_number, cohort_id)));
}

Result<JourneyWeekRecord> find_journey_week(ElementStoreAccess& store, std::string_view cohort_id, std::int64_t week_number) {
  auto weeks = list_journey_weeks(store);
  if (!weeks) return fail(std::move(weeks.error()));
  auto week = find_journey_week(*weeks, cohort_id, week_number);
  if (!week) return fail(std::move(week.error()));
  // Returned as a copy, because the pointer leads into the listing local to this function.
  return **week;
}

}  // namespace fellgrove::journey
