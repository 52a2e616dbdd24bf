/*
 * Turns a constant table of weeks into seed records, one set for each built-in cohort. Control
 * runs from `journey_seed` through `build_journey_seed` to `journey_week_record`, which expands a
 * row's lesson range, turns titles into section ids through the caller's title index and packs the
 * result as JSON attributes. The first title that cannot be found ends the whole build, so a
 * caller gets either the complete list or an error. Titles in the table must therefore match the
 * Workbook's own.
 */
#include "boot/journey_syllabus.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "boot/built_in_data_fault.hpp"

namespace fellgrove {

namespace {

// The Workbook's explanatory sections by their role: the introductions to its two parts,
// the section before each ten-lesson group from lesson 221 on, and the one before the last
// lessons.
constexpr std::string_view P1 = "Opening Notes for Part One";
constexpr std::string_view P2 = "Opening Notes for Part Two";
// The number in each of these names is the first lesson of the ten it introduces: E221 goes with
// lessons 221 to 230, E351 with 351 to 360.
constexpr std::string_view E221 = "On Returning to the Page";
constexpr std::string_view E231 = "On Keeping a Notebook";
constexpr std::string_view E241 = "On Reading Slowly";
constexpr std::string_view E251 = "On the Value of Pauses";
constexpr std::string_view E261 = "On Small Daily Habits";
constexpr std::string_view E271 = "On Listening Well";
constexpr std::string_view E281 = "On Patience With Oneself";
constexpr std::string_view E291 = "On Shared Study";
constexpr std::string_view E301 = "On Letting Questions Rest";
constexpr std::string_view E311 = "On Morning and Evening";
constexpr std::string_view E321 = "On Steady Attention";
constexpr std::string_view E331 = "On Beginning Again";
constexpr std::string_view E341 = "On Quiet Confidence";
constexpr std::string_view E351 = "On Finishing Well";
// Stands in for the ten-lesson sections once lesson 360 is past; only the row for 361 to 365 uses
// it.
constexpr std::string_view F = "Notes Before the Last Days";

constexpr std::string_view kMeetingNumber = "5302917486";

nlohmann::json integer_array(const std::vector<std::int64_t>& values) {
  // Starting from an explicit array makes an empty input come out as [] and not as null, which
  // matters for the week without lessons.
  nlohmann::json out = nlohmann::json::array();
  for (std::int64_t v : values) out.push_back(v);
  return out;
}

}  // namespace

// The table is built on the first call and shared by reference afterwards; the language makes that
// first construction thread-safe. A row's position is its week number, so inserting or removing a
// row renumbers every later week and changes the ids and paths of their records. Lesson ranges
// continue from row to row without gap or overlap, apart from the 0, 0 row. From lesson 221 to 360
// a row lists the section of every ten-lesson group it touches: 227 to 231 takes both E221 and
// E231, and the next row, 232 to 237, repeats E231.
const std::vector<SyllabusWeek>& journey_syllabus() {
  static const std::vector<SyllabusWeek> weeks = {
      {"Beginning the journey with an open notebook", {P1}, 1, 5},
      {"Noticing what we bring to each day's page", {}, 6, 10},
      {"Letting familiar things be seen afresh", {}, 11, 14},
      {"Quiet attention to ordinary moments", {}, 15, 18},
      {"Practising patience with our own thoughts", {}, 19, 22},
      {"Making room for a short daily practice", {}, 23, 27},
      {"Reading slowly and returning to a single line", {}, 28, 31},
      {"Settling into a steady weekly rhythm", {}, 32, 35},
      {"Looking again at what we take for granted", {}, 36, 39},
      {"Holding questions lightly and without hurry", {}, 40, 44},
      {"Finding stillness in the middle of busy days", {}, 45, 49},
      {"Reviewing the first weeks together", {}, 50, 54},
      {"Listening more closely to one another", {}, 55, 60},
      {"Keeping the practice simple and kind", {}, 61, 64},
      {"Choosing a quiet place and a quiet hour", {}, 65, 68},
      {"Bringing attention back when it wanders", {}, 69, 72},
      {"Welcoming small changes in how we see", {}, 73, 76},
      {"Sharing what the practice has taught us", {}, 77, 80},
      {"Resting in the repetition of the lessons", {}, 81, 85},
      {"Letting go of the need to hurry", {}, 86, 90},
      {"Gentleness with ourselves on harder days", {}, 91, 94},
      {"Noticing where our attention likes to go", {}, 95, 98},
      {"Staying with a lesson for a whole day", {}, 99, 102},
      {"Returning to the notebook after a pause", {}, 103, 106},
      {"Paying attention to the words we use", {}, 107, 110},
      {"Finding steadiness in shared study", {}, 111, 116},
      {"Making the practice part of the morning", {}, 117, 122},
      {"Carrying one idea through the whole day", {}, 123, 127},
      {"Keeping company with an open question", {}, 128, 132},
      {"Looking back over the weeks behind us", {}, 133, 137},
      {"Beginning again without judgement", {}, 138, 142},
      {"Practising stillness before each reading", {}, 143, 147},
      {"Seeing each day as a fresh page", {}, 148, 152},
      {"Allowing the lessons to do their quiet work", {}, 153, 156},
      {"Simple practices for crowded days", {}, 157, 160},
      {"Trusting the pace of the group", {}, 161, 164},
      {"Noticing moments of ease and calm", {}, 165, 168},
      {"Attending to the space between thoughts", {}, 169, 173},
      {"A fuller week of review and quiet rest", {}, 174, 180},
      {"Returning to practice after the review", {}, 181, 184},
      {"Listening for what is steady beneath the noise", {}, 185, 188},
      {"Holding the day's lesson at the kitchen table", {}, 189, 192},
      {"Practising kindness in small exchanges", {}, 193, 197},
      {"Letting the evening reading close the day", {}, 198, 202},
      {"Six lessons and one unhurried pace", {}, 203, 208},
      {"Making peace with an unfinished page", {}, 209, 214},
      {"Preparing for the second part of the workbook", {}, 215, 220},
      {"Opening the second part with quiet minutes", {P2, E221}, 221, 226},
      {"Letting short practices grow a little longer", {E221, E231}, 227, 231},
      {"Sitting in silence with the group", {E231}, 232, 237},
      {"Stillness as the ground of the day", {E231, E241}, 238, 243},
      {"Returning gently to the morning practice", {E241}, 244, 248},
      {"Two themes side by side this week", {E241, E251}, 249, 254},
      {"Listening before speaking in the circle", {E251}, 255, 260},
      {"Keeping the practice alive on busy days", {E261}, 261, 265},
      {"Quiet confidence in the daily steps", {E261}, 266, 270},
      {"Letting a single word carry the day", {E271}, 271, 276},
      {"Noticing gratitude in ordinary things", {E271, E281}, 277, 282},
      {"Reading the week's theme aloud together", {E281}, 283, 288},
      {"Resting attention on a simple phrase", {E281, E291}, 289, 294},
      {"Practising patience in conversation", {E291}, 295, 300},
      {"A new group of lessons and a fresh start", {E301}, 301, 305},
      {"Carrying calm from the page into the day", {E301}, 306, 310},
      {"Morning and evening practice in balance", {E311}, 311, 315},
      {"Sharing notes from the week's practice", {E311}, 316, 320},
      {"Steady attention in small moments", {E321}, 321, 325},
      {"Staying present through the whole lesson", {E321}, 326, 330},
      {"Beginning again, as often as needed", {E331}, 331, 335},
      {"Looking back on how far we have come", {E331}, 336, 340},
      {"Quiet confidence as the end draws near", {E341}, 341, 345},
      {"A week without lessons, for rest and reflection", {}, 0, 0},
      {"Returning from rest to the final lessons", {E341}, 346, 350},
      {"Finishing well, one lesson at a time", {E351}, 351, 355},
      {"Gathering the year's notes together", {E351}, 356, 360},
      {"Closing the journey and carrying it onward", {F}, 361, 365},
  };
  return weeks;
}

// The host is pasted in unchecked, so it must come without a scheme or a trailing slash.
std::string seralune_meeting_link(std::string_view zoom_web_host) {
  return fmt::format("https://{}/j/{}", zoom_web_host, kMeetingNumber);
}

// Nothing checks the range: 0 would give "Lesson 0", and any number above 360, even 400, gets the
// shared label. Callers rely on the syllabus rows to stay within 1 to 365.
std::string workbook_lesson_label(std::int64_t lesson) {
  return lesson <= 360 ? fmt::format("Lesson {}", lesson) : std::string("Lesson 361 to 365");
}

// The slug forms the id and the path here and in every week record, so changing a cohort's slug
// gives all of its records a new identity instead of updating the old ones.
SeedRecord journey_cohort_record(const CohortSeed& cohort) {
  return seed_element(fmt::format("ORL-COHORT-{}", cohort.slug), "ORLJourneyCohort",
                      fmt::format("Orlendel/Journey/{}", cohort.slug), "SeraluneCohort",
                      nlohmann::json::object({{"CohortID", cohort.slug},
                                    {"Title", cohort.title},
                                    {"StartDate", cohort.start_date},
                                    {"EndDate", cohort.end_date},
                                    {"Status", cohort.status},
                                    {"SortOrder", cohort.sort_order}}));
}

// Works in three steps: expand the lesson range, resolve titles to section ids, assemble the
// record. `week_number` is used only for numbering and is not compared with the row, so the caller
// must pass matching values.
Result<SeedRecord> journey_week_record(const CohortSeed& cohort, std::int64_t week_number, const SyllabusWeek& week,
                                       const WorkbookTitleIndex& titles, const JourneyLinks& links) {
  std::vector<std::int64_t> lessons;
  // Without this test a 0, 0 row would yield lesson 0, and the lookup of "Lesson 0" would fail the
  // whole week.
  if (week.first_lesson != 0) {
    for (std::int64_t m = week.first_lesson; m <= week.last_lesson; ++m) lessons.push_back(m);
  }
  std::vector<std::string> section_ids;
  // Special sections go in as listed; a lesson's section only when not listed already, so the
  // one section shared by the last five lessons appears once.
  for (std::string_view title : week.special_sections) {
    // Listed titles use the same index as the lessons. Repeats among them are kept, since only the
    // lesson loop below looks for duplicates.
    auto id = workbook_lesson_section(titles, title);
    if (!id) return fail(std::move(id.error()));
    section_ids.push_back(std::move(*id));
  }
  for (std::int64_t m : lessons) {
    auto id = workbook_lesson_section(titles, workbook_lesson_label(m));
    if (!id) return fail(std::move(id.error()));
    // The search covers the special sections as well as earlier lessons. For 361 to 365 all five
    // lookups give one id, so the section list ends up with two entries (the closing notes and the
    // shared section) while the lesson list keeps all five numbers.
    if (std::find(section_ids.begin(), section_ids.end(), *id) == section_ids.end()) {
      section_ids.push_back(std::move(*id));
    }
  }
  nlohmann::json section_array = nlohmann::json::array();
  // Moves the ids out, leaving `section_ids` with strings that must not be read again.
  for (auto& id : section_ids) section_array.push_back(std::move(id));

  // Padding to two digits, 7 to "07", keeps ids and paths in week order when sorted as text. The
  // WeekNumber attribute stays a plain integer.
  const std::string number = fmt::format("{:02}", week_number);
  // The meeting address is blanked only when the status is exactly "completed", letter case
  // included; every other status gets the link. The key is present either way, so readers test for
  // an empty string and not for a missing attribute.
  return seed_element(
      fmt::format("ORL-JOURNEY-WEEK-{}-{}", cohort.slug, number), "ORLJourneyWeek",
      fmt::format("Orlendel/Journey/{}/Weeks/{}", cohort.slug, number), "SeraluneWeek",
      nlohmann::json::object({{"CohortID", cohort.slug},
                    {"WeekNumber", week_number},
                    {"Focus", week.focus},
                    {"LessonNumbers", integer_array(lessons)},
                    {"SectionIDs", std::move(section_array)},
                    {"MeetingEmbedURL", cohort.status == "completed" ? std::string() : links.meeting_url},
                    {"ConnectionLinks", nlohmann::json::array({nlohmann::json::object({{"Label", kSeedProductName},
                                                                   {"URL", links.partner_home_url}})})}}));
}

Result<std::vector<SeedRecord>> build_journey_seed(const WorkbookTitleIndex& titles, const JourneyLinks& links) {
  const auto& weeks = journey_syllabus();
  std::vector<SeedRecord> records;
  // One cohort record plus one per week, for each cohort: 2 * (75 + 1) = 152.
  records.reserve(std::size(kCohortSeeds) * (weeks.size() + 1));
  for (const CohortSeed& cohort : kCohortSeeds) {
    // The cohort goes in ahead of its weeks, which fixes the positions in the list: week n of the
    // first cohort is at index n, that of the second at 76 + n.
    records.push_back(journey_cohort_record(cohort));
    for (std::size_t i = 0; i < weeks.size(); ++i) {
      // Rows count from 0 and weeks from 1.
      auto week = journey_week_record(cohort, static_cast<std::int64_t>(i + 1), weeks[i], titles, links);
      // Drops the records gathered so far; no partial list reaches the caller.
      if (!week) return fail(std::move(week.error()));
      records.push_back(std::move(*week));
    }
  }
  return records;
}

// For callers that have no use for the error; `build_journey_seed` hands it back instead.
std::vector<SeedRecord> journey_seed(const WorkbookTitleIndex& titles, const JourneyLinks& links) {
  return value_or_stop(build_journey_seed(titles, links));
}

}  // namespace fellgrove
