/*
 * Checks the journey seed in two ways. The fixture loads the built-in Workbook once, builds all
 * records once and lets its tests read positions in that shared list or build single weeks from
 * altered input. The plain tests need no Workbook: they check the syllabus table and the cohort
 * dates against rules written out here independently. A change to the syllabus, the cohorts or the
 * record layout usually has to be matched by the expectations below.
 */
#include "boot/journey_syllabus.hpp"

#include <chrono>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/utf8.hpp"

namespace fellgrove {
namespace {

using nlohmann::json;

// Made-up values, so a match in a record shows that the links were passed through unchanged.
const JourneyLinks kJourneyLinks{"https://meet.example.test/j/5302917486", "https://partner.example.test"};

// The suite shares one title index and one record list, and tests must treat both as read-only. A
// test that needs a different index works on its own copy.
class JourneySeed : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. A failing ASSERT returns from this function
  // only, which leaves the later pointers null.
  static void SetUpTestSuite() {
    // The Workbook alone serves the lookups (the whole seed list is built in the book tests).
    const BookFiles files = built_in_book_files();
    const json index = json::parse(files.indexes);
    // The second argument points into `index`, which is why the parsed JSON is kept in a named
    // local for the call.
    auto workbook = load_book_dataset("workbook", &index.at("Workbook"), files.workbook);
    ASSERT_TRUE(workbook.has_value()) << workbook.error().message;
    titles_ = new WorkbookTitleIndex(index_book_sections_by_title(*workbook));
    auto records = build_journey_seed(*titles_, kJourneyLinks);
    ASSERT_TRUE(records.has_value()) << "the built-in Workbook holds every title: " << records.error().message;
    records_ = new std::vector<SeedRecord>(std::move(*records));
  }
  // Deleting a null pointer does nothing, so this also works after a set-up that stopped early.
  static void TearDownTestSuite() {
    delete titles_;
    delete records_;
  }

  // Finds ids through the same lookup as the builder, so the expectations test which sections are
  // chosen and in what order, not how an id is spelled.
  static std::string section(std::string_view title) { return workbook_lesson_section(*titles_, title).value(); }
  // Usable up to lesson 360 only, because the last five lessons have no titles of their own.
  static std::vector<std::string> lessons(int first, int last) {
    std::vector<std::string> out;
    for (int m = first; m <= last; ++m) out.push_back(section("Lesson " + std::to_string(m)));
    return out;
  }
  static std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Week n of the second cohort.
  static const json& week(int n) { return (*records_)[76 + n].attributes; }
  // Copies the ids into a vector so that order and repeats are compared too.
  static std::vector<std::string> section_ids(int n) { return week(n).at("SectionIDs").get<std::vector<std::string>>(); }

  static WorkbookTitleIndex* titles_;
  static std::vector<SeedRecord>* records_;
};
WorkbookTitleIndex* JourneySeed::titles_ = nullptr;
std::vector<SeedRecord>* JourneySeed::records_ = nullptr;

TEST_F(JourneySeed, EachCohortRecordIsFollowedByItsSeventyFiveWeeks) {
  // An ASSERT, because the fixed indexes below would run past the end of a shorter list.
  ASSERT_EQ(records_->size(), 152u);
  EXPECT_EQ((*records_)[0].id, "ORL-COHORT-2025-founding");
  EXPECT_EQ((*records_)[1].id, "ORL-JOURNEY-WEEK-2025-founding-01");
  EXPECT_EQ((*records_)[75].id, "ORL-JOURNEY-WEEK-2025-founding-75");
  EXPECT_EQ((*records_)[76].id, "ORL-COHORT-2026-september");
  EXPECT_EQ((*records_)[151].id, "ORL-JOURNEY-WEEK-2026-september-75");

  const SeedRecord& cohort = (*records_)[76];
  EXPECT_EQ(cohort.element_type, "ORLJourneyCohort");
  EXPECT_EQ(cohort.path, "Orlendel/Journey/2026-september");
  EXPECT_EQ(cohort.kind, "SeraluneCohort");
  // The creator, icon and key are not passed by `journey_cohort_record`; they come from
  // `seed_element`, so these lines pin its defaults.
  EXPECT_EQ(cohort.created_by, "Solvenar App");
  EXPECT_EQ(cohort.icon, "sparkles");
  EXPECT_EQ(cohort.key, cohort.id);
  // The JSON library keeps object keys sorted, hence the alphabetical order here in place of the
  // order in which the builder lists them.
  EXPECT_EQ(cohort.attributes.dump(),
            R"({"CohortID":"2026-september","EndDate":"2028-02-09","SortOrder":2,"StartDate":"2026-09-02",)"
            R"("Status":"enrolling","Title":"2026 Seralune"})");

  // Index 76 holds the cohort itself, so its week 7 is at 83.
  const SeedRecord& seventh = (*records_)[76 + 7];
  EXPECT_EQ(seventh.id, "ORL-JOURNEY-WEEK-2026-september-07");
  EXPECT_EQ(seventh.path, "Orlendel/Journey/2026-september/Weeks/07");
  EXPECT_EQ(seventh.element_type, "ORLJourneyWeek");
  EXPECT_EQ(seventh.kind, "SeraluneWeek");
  EXPECT_EQ(seventh.attributes.at("WeekNumber"), 7);
  EXPECT_EQ(seventh.attributes.at("CohortID"), "2026-september");
  EXPECT_EQ(seventh.attributes.at("LessonNumbers").dump(), "[28,29,30,31]");
  // The count catches an attribute that is added without a check of its own.
  EXPECT_EQ(seventh.attributes.size(), 7u);
}

TEST_F(JourneySeed, WeekSectionListsFollowTheSyllabus) {
  // Special sections come before the lesson sections, in table order.
  EXPECT_EQ(section_ids(1), concat({section("Opening Notes for Part One")}, lessons(1, 5)));
  EXPECT_EQ(section_ids(13), lessons(55, 60));
  EXPECT_EQ(section_ids(48),
            concat({section("Opening Notes for Part Two"), section("On Returning to the Page")}, lessons(221, 226)));
  EXPECT_EQ(section_ids(49), concat({section("On Returning to the Page"), section("On Keeping a Notebook")},
                                    lessons(227, 231)));
  EXPECT_EQ(section_ids(74), concat({section("On Finishing Well")}, lessons(356, 360)));
  // Five lessons, but one shared section: the builder lists its id once, after the closing notes.
  EXPECT_EQ(section_ids(75), (std::vector<std::string>{section("Notes Before the Last Days"),
                                                       section("Lesson 361 to 365")}));
  EXPECT_EQ(week(75).at("LessonNumbers").dump(), "[361,362,363,364,365]");
  // Two special sections plus six lessons; the next week has two plus five.
  EXPECT_EQ(section_ids(48).size(), 8u);
  EXPECT_EQ(section_ids(49).size(), 7u);

  // The week without lessons still has a focus, a meeting link and the partner link; only its two
  // lists are empty.
  const json& rest = week(71);
  EXPECT_TRUE(rest.at("LessonNumbers").empty());
  EXPECT_TRUE(rest.at("SectionIDs").empty());
  EXPECT_FALSE(rest.at("Focus").get<std::string>().empty());
  EXPECT_EQ(rest.at("MeetingEmbedURL"), kJourneyLinks.meeting_url);
  EXPECT_EQ(rest.at("ConnectionLinks").dump(), R"([{"Label":"Solvenar App","URL":"https://partner.example.test"}])");
}

TEST_F(JourneySeed, MeetingLinkFollowsTheCohortStatusExactly) {
  for (int n = 1; n <= 75; ++n) {
    // Index n is week n of the first cohort, whose status is "completed"; the same week of the
    // second cohort must carry the link.
    EXPECT_EQ((*records_)[n].attributes.at("MeetingEmbedURL"), "") << n;
    EXPECT_EQ(week(n).at("MeetingEmbedURL"), kJourneyLinks.meeting_url) << n;
    EXPECT_EQ((*records_)[n].attributes.at("ConnectionLinks"), week(n).at("ConnectionLinks"));
  }
  // Differs from the stored status in one capital letter, which is enough for the link to appear.
  CohortSeed capitalised = kCohortSeeds[0];
  capitalised.status = "Completed";
  const auto record = journey_week_record(capitalised, 3, journey_syllabus()[2], *titles_, kJourneyLinks);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->attributes.at("MeetingEmbedURL"), kJourneyLinks.meeting_url);
  EXPECT_EQ(seralune_meeting_link("zoom.example"), "https://zoom.example/j/5302917486");
}

TEST_F(JourneySeed, RepeatedLessonSectionsAreListedOnceButSpecialsAsGiven) {
  // The listed titles stay doubled. Then lesson 1 is appended, lesson 2 is found already present
  // and skipped, and lesson 3 is appended, giving 2, 2, 1, 3.
  const SyllabusWeek odd{"A week that names a lesson twice", {"Lesson 2", "Lesson 2"}, 1, 3};
  const auto record = journey_week_record(kCohortSeeds[1], 9, odd, *titles_, kJourneyLinks);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->attributes.at("SectionIDs").get<std::vector<std::string>>(),
            (std::vector<std::string>{section("Lesson 2"), section("Lesson 2"), section("Lesson 1"),
                                      section("Lesson 3")}));
  EXPECT_EQ(record->id, "ORL-JOURNEY-WEEK-2026-september-09");
}

TEST_F(JourneySeed, AMissingTitleNamesTheLabelLookedUp) {
  // Lesson 360 still resolves, so the failure comes from 361 and its shared label.
  const SyllabusWeek missing{"A week past the end of the book", {}, 360, 361};
  WorkbookTitleIndex without_last = *titles_;
  // The index key is in lower case, while the error repeats the label with its capital as it was
  // looked up.
  without_last.erase("lesson 361 to 365");
  EXPECT_EQ(journey_week_record(kCohortSeeds[0], 1, missing, without_last, kJourneyLinks).error().message,
            "ACIM Workbook dataset is missing 'Lesson 361 to 365'");
  // The 0, 0 range means no lesson is looked up, so only the special title can fail.
  const SyllabusWeek unknown{"A week with an unknown section", {"No Such Section"}, 0, 0};
  EXPECT_EQ(journey_week_record(kCohortSeeds[0], 1, unknown, *titles_, kJourneyLinks).error().message,
            "ACIM Workbook dataset is missing 'No Such Section'");
  EXPECT_EQ(workbook_lesson_label(360), "Lesson 360");
  EXPECT_EQ(workbook_lesson_label(361), "Lesson 361 to 365");
}

// Guards against anything in a record that varies between runs, such as a time or a random id.
TEST_F(JourneySeed, BuildingTwiceGivesEqualRecords) { EXPECT_EQ(build_journey_seed(*titles_, kJourneyLinks).value(), *records_); }

TEST(JourneySyllabus, EveryLessonBelongsToExactlyOneWeekInOrder) {
  const auto& weeks = journey_syllabus();
  ASSERT_EQ(weeks.size(), 75u);
  // The lesson the next week has to start with. The week without lessons leaves it alone: week 70
  // ends at 345 and week 72 starts at 346.
  std::int64_t next = 1;
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    SCOPED_TRACE(i + 1);
    if (weeks[i].first_lesson == 0) {
      EXPECT_EQ(i + 1, 71u) << "only week 71 has no lessons";
      continue;
    }
    EXPECT_EQ(weeks[i].first_lesson, next);
    EXPECT_GE(weeks[i].last_lesson, weeks[i].first_lesson);
    next = weeks[i].last_lesson + 1;
  }
  // One past the last lesson, so the table ends exactly at 365.
  EXPECT_EQ(next, 366);
}

// The explanatory sections follow one rule: week 1 has the first part's introduction, the
// week holding lesson 221 the second part's first, each week with lessons in 221-360 the
// section of every ten-lesson group it touches, and the last week the closing section.
TEST(JourneySyllabus, SpecialSectionsFollowTheRule) {
  // Spelled out again because the constants in the source file are private to it. Entry k belongs
  // to lessons 221 + 10k to 230 + 10k.
  const std::vector<std::string_view> groups = {
      "On Returning to the Page", "On Keeping a Notebook", "On Reading Slowly",      "On the Value of Pauses",
      "On Small Daily Habits",    "On Listening Well",     "On Patience With Oneself", "On Shared Study",
      "On Letting Questions Rest", "On Morning and Evening", "On Steady Attention",   "On Beginning Again",
      "On Quiet Confidence",      "On Finishing Well"};
  const auto& weeks = journey_syllabus();
  for (std::size_t i = 0; i < weeks.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const SyllabusWeek& w = weeks[i];
    std::vector<std::string_view> expected;
    if (i == 0) expected.push_back("Opening Notes for Part One");
    // The second introduction is pushed before the group sections, as the comparison below is
    // sensitive to order.
    if (w.first_lesson != 0 && w.first_lesson <= 221 && 221 <= w.last_lesson) {
      expected.push_back("Opening Notes for Part Two");
    }
    for (std::int64_t m = w.first_lesson; w.first_lesson != 0 && m <= w.last_lesson; ++m) {
      if (m < 221 || m > 360) continue;
      // Integer division picks the group: 230 gives 0, 231 gives 1 and 360 gives 13, the last
      // entry.
      const auto group = groups[static_cast<std::size_t>((m - 221) / 10)];
      // A group is added at its first lesson only, so 227 to 231 yields two sections and not five.
      if (std::find(expected.begin(), expected.end(), group) == expected.end()) expected.push_back(group);
    }
    if (w.first_lesson != 0 && w.last_lesson >= 361) expected.push_back("Notes Before the Last Days");
    EXPECT_EQ(w.special_sections, expected);
    EXPECT_LE(w.special_sections.size(), 2u);
  }
}

TEST(JourneySyllabus, FocusLinesAreSingleLinesOfTwentySixToSixtyThreeCharacters) {
  std::set<std::string_view> seen;
  for (const SyllabusWeek& w : journey_syllabus()) {
    SCOPED_TRACE(w.focus);
    EXPECT_GE(utf8::length(w.focus), 26u);
    EXPECT_LE(utf8::length(w.focus), 63u);
    EXPECT_EQ(w.focus.find_first_of("\r\n"), std::string_view::npos);
    // The insertion reports false for a focus already seen in an earlier week.
    EXPECT_TRUE(seen.insert(w.focus).second) << "each week has its own theme";
  }
}

TEST(JourneyCohorts, DatesAreWednesdaysAndTheSecondCohortRunsSeventyFiveWeeks) {
  using namespace std::chrono;
  // Reads the fixed positions of "YYYY-MM-DD". The lambda hides the chrono type of the same name,
  // so that type is written out in full below.
  const auto day = [](std::string_view text) {
    const int y = std::stoi(std::string(text.substr(0, 4)));
    const unsigned m = static_cast<unsigned>(std::stoi(std::string(text.substr(5, 2))));
    const unsigned d = static_cast<unsigned>(std::stoi(std::string(text.substr(8, 2))));
    const year_month_day ymd{year{y}, month{m}, std::chrono::day{d}};
    // Rejects dates that do not exist, such as 30 February. It is an EXPECT because ASSERT cannot
    // be used in a lambda that returns a value.
    EXPECT_TRUE(ymd.ok()) << text;
    return sys_days{ymd};
  };
  for (const CohortSeed& c : kCohortSeeds) {
    EXPECT_EQ(weekday{day(c.start_date)}, Wednesday) << c.start_date;
    EXPECT_EQ(weekday{day(c.end_date)}, Wednesday) << c.end_date;
  }
  // 78 weeks are 546 days, against 525 for the second cohort's 75.
  EXPECT_EQ(day(kCohortSeeds[0].end_date) - day(kCohortSeeds[0].start_date), days{78 * 7});
  EXPECT_EQ(day(kCohortSeeds[1].end_date) - day(kCohortSeeds[1].start_date), days{75 * 7});
}

}  // namespace
}  // namespace fellgrove
