#pragma once
// The Seralune programme's built-in syllabus and cohorts: two cohorts, each followed through
// the Workbook's 365 lessons in 75 weekly meetings. For each cohort this gives one
// "ORLJourneyCohort" seed record and its 75 "ORLJourneyWeek" records, whose section lists are
// found through the Workbook's title index. Builders only, over constant tables: no state,
// safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boot/book_dataset.hpp"
#include "element/seed_record.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct CohortSeed {
  std::string_view slug;
  std::string_view title;
  std::string_view start_date;  // "YYYY-MM-DD", the first meeting (a Wednesday)
  std::string_view end_date;
  std::string_view status;
  std::int32_t sort_order;
};

inline constexpr CohortSeed kCohortSeeds[] = {
    {"2025-founding", "2025 Founding Cohort", "2025-01-01", "2026-07-01", "completed", 1},
    {"2026-september", "2026 Seralune", "2026-09-02", "2028-02-09", "enrolling", 2},
};

// One week of the syllabus; its week number is its position, 1 to 75.
struct SyllabusWeek {
  std::string_view focus;
  // Titles, as they stand in the Workbook, of the week's explanatory sections (0 to 2).
  std::vector<std::string_view> special_sections;
  std::int64_t first_lesson;  // 0: the week has no lessons
  std::int64_t last_lesson;
};

inline constexpr std::size_t kSyllabusWeeks = 75;

// The 75 weeks in order.
const std::vector<SyllabusWeek>& journey_syllabus();

// What links a week to the outside: the programme's meeting link and the partner site's home
// address (both configuration values of the build).
struct JourneyLinks {
  std::string meeting_url;
  std::string partner_home_url;
};

// The meeting link "https://{host}/j/5302917486" on the video-meeting service's web host.
std::string seralune_meeting_link(std::string_view zoom_web_host);

// The Workbook title a lesson is looked up by: "Lesson {m}" up to 360, then the one shared
// "Lesson 361 to 365".
std::string workbook_lesson_label(std::int64_t lesson);

SeedRecord journey_cohort_record(const CohortSeed& cohort);

// The week record of `cohort` for syllabus row `week` (numbered `week_number`). Fails with
// "ACIM Workbook dataset is missing '{}'" when a title is not in the index.
Result<SeedRecord> journey_week_record(const CohortSeed& cohort, std::int64_t week_number, const SyllabusWeek& week,
                                       const WorkbookTitleIndex& titles, const JourneyLinks& links);

// For each built-in cohort in order: its record, then its 75 week records (152 in all).
Result<std::vector<SeedRecord>> build_journey_seed(const WorkbookTitleIndex& titles, const JourneyLinks& links);

// `build_journey_seed`, stopping the program when the Workbook lacks a title the weeks ask for.
std::vector<SeedRecord> journey_seed(const WorkbookTitleIndex& titles, const JourneyLinks& links);

}  // namespace fellgrove
