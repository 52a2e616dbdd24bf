/*
 * Checks reading of the week record with its nested parts, and reading and writing of the meeting
 * video and the lesson completion mark. Most cases start from the smallest valid week or one full
 * video and change a single key. Expected error texts are exact, so they also fix the order in
 * which faults are found.
 */
#include "journey/records/week_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "journey/records/records_test_helpers.hpp"

namespace fellgrove::journey {
namespace {

using testing::error_of;
using testing::expect_errors;
using testing::expect_key_errors;
using testing::must_read;
using testing::round_trip;
using testing::with_key;

constexpr std::string_view kVideo =
    R"({"id":"v1","cohortId":"k1","weekNumber":3,"title":"Week 3","videoUrl":"https://v/3","updatedAt":55})";
constexpr std::string_view kMinimalWeek = R"({"discussions":[],"journals":[]})";

TEST(WeekRecord, MinimalReplyHasNothingButItsTwoLists) {
  auto week = must_read<WordpressJourneyWeekDto>(kMinimalWeek);
  // Comparing with a default-built week proves all five members at once: four empty lists and no
  // video.
  EXPECT_EQ(week, WordpressJourneyWeekDto{});
  EXPECT_EQ(must_read<WordpressJourneyWeekDto>("[[],[]]"), WordpressJourneyWeekDto{});
}

TEST(WeekRecord, ReadsEveryNestedRecord) {
  // Mixes both forms on purpose: the comment and video are objects, while the journal entry and
  // resource are arrays inside the week object. Each nested record picks its form independently of
  // its parent.
  const std::string full =
      R"({"discussions":[{"id":"c","cohortId":"k","weekNumber":3,"authorName":"a","body":"b","createdAt":1}],)"
      R"("journals":[["j","k",3,0,"a","b","","","",false,true,1,2]],"meetingVideo":)" + std::string(kVideo) +
      R"(,"resources":[["r","k",3,0,"t","","u","link",0,0]],"completedLessonNumbers":[3,1,3]})";
  auto week = must_read<WordpressJourneyWeekDto>(full);
  ASSERT_EQ(week.discussions.size(), 1u);
  ASSERT_EQ(week.journals.size(), 1u);
  // The journal array holds false and then true side by side, so this fails if the two flags are
  // ever read in swapped order.
  EXPECT_TRUE(week.journals[0].can_edit);
  ASSERT_TRUE(week.meeting_video.has_value());
  EXPECT_EQ(week.meeting_video->video_url, "https://v/3");
  ASSERT_EQ(week.resources.size(), 1u);
  // The repeated 3 and the unsorted order must survive, so the list cannot be turned into a set
  // while reading.
  EXPECT_EQ(week.completed_lesson_numbers, (std::vector<std::int64_t>{3, 1, 3}));
}

TEST(WeekRecord, ReportsMissingListsAndWrongValues) {
  // A present key with a bad value is reported before a missing one: with discussions null and
  // journals absent, the message is about the null. Among several bad values the first key in byte
  // order wins, not the first in the text or in the table.
  expect_errors<WordpressJourneyWeekDto>({
      {"{}", "missing field `discussions`"},
      {R"({"discussions":[]})", "missing field `journals`"},
      {R"({"discussions":null})", "invalid type: null, expected a sequence"},
      {R"({"discussions":null,"journals":[]})", "invalid type: null, expected a sequence"},
      {R"({"discussions":[],"journals":[],"resources":null})", "invalid type: null, expected a sequence"},
      {R"({"discussions":[],"journals":[],"completedLessonNumbers":null})", "invalid type: null, expected a sequence"},
      {R"({"discussions":[],"journals":[],"completedLessonNumbers":[1.0]})",
       "invalid type: floating point `1.0`, expected i64"},
      {R"({"discussions":[],"journals":[],"completedLessonNumbers":["12"]})",
       R"(invalid type: string "12", expected i64)"},
      // "completedLessonNumbers" comes first in byte order.
      {R"({"discussions":null,"completedLessonNumbers":"x"})", R"(invalid type: string "x", expected a sequence)"},
      {R"({"discussions":[],"journals":[{}]})", "missing field `id`"},
  });
}

TEST(WeekRecord, MeetingVideoIsOptionalButNeverLoose) {
  auto absent = must_read<WordpressJourneyWeekDto>(kMinimalWeek);
  EXPECT_FALSE(absent.meeting_video.has_value());
  // A null is taken as no video here, whereas the same null for the resources list is an error.
  auto null_video = must_read<WordpressJourneyWeekDto>(with_key(kMinimalWeek, "meetingVideo", "null"));
  EXPECT_FALSE(null_video.meeting_video.has_value());
  // Once the value is not null, the strict video rules apply: "{}" fails on its first required
  // key, and "[]" counts as an array form with no values.
  expect_key_errors<WordpressJourneyWeekDto>(
      kMinimalWeek,
      {
          {"meetingVideo", "{}", "missing field `id`"},
          {"meetingVideo", "[]", "invalid length 0, expected struct WordpressJourneyMeetingVideoDto with 6 elements"},
          {"meetingVideo", "5", "invalid type: integer `5`, expected struct WordpressJourneyMeetingVideoDto"},
          {"meetingVideo", "true", "invalid type: boolean `true`, expected struct WordpressJourneyMeetingVideoDto"},
          {"meetingVideo", R"("v")", R"(invalid type: string "v", expected struct WordpressJourneyMeetingVideoDto)"},
      });
}

TEST(WeekRecord, ArrayFormNeedsItsFirstTwoLists) {
  // Two lists are enough, and each further place up to the fifth may be filled or left off. In
  // third place null means no video, while 7 is refused because it is neither null nor a video
  // record.
  expect_errors<WordpressJourneyWeekDto>({
      {"[]", "invalid length 0, expected struct WordpressJourneyWeekDto with 5 elements"},
      {"[[]]", "invalid length 1, expected struct WordpressJourneyWeekDto with 5 elements"},
      {"[[],[],null]", "<read>"},
      {"[[],[],null,[]]", "<read>"},
      {"[[],[],null,[],[]]", "<read>"},
      {"[[],[],null,[],[],[]]", "invalid length 6, expected fewer elements in array"},
      {"[[],[],7]", "invalid type: integer `7`, expected struct WordpressJourneyMeetingVideoDto"},
  });
}

TEST(MeetingVideoRecord, EveryFieldIsRequiredAndWrittenInDeclaredOrder) {
  // The unknown embedCode key is dropped, so the text written back equals the plain sample.
  EXPECT_EQ(round_trip<WordpressJourneyMeetingVideoDto>(with_key(kVideo, "embedCode", R"("<iframe>")")), kVideo);
  testing::expect_each_key_required<WordpressJourneyMeetingVideoDto>(
      kVideo, {"id", "cohortId", "weekNumber", "title", "videoUrl", "updatedAt"});
  // Both keys are gone, and title is named because it is declared before updatedAt.
  EXPECT_EQ(error_of<WordpressJourneyMeetingVideoDto>(with_key(with_key(kVideo, "title", ""), "updatedAt", "")),
            "missing field `title`");
  // The c_str() pointers belong to temporary strings that live until the end of this statement.
  // They are valid for the call, but must not be kept in a table that outlives it.
  expect_errors<WordpressJourneyMeetingVideoDto>({
      {with_key(kVideo, "videoUrl", "null").c_str(), "invalid type: null, expected a string"},
      {with_key(kVideo, "weekNumber", R"("3")").c_str(), R"(invalid type: string "3", expected i64)"},
      {with_key(kVideo, "updatedAt", "-4").c_str(), "<read>"},
      {R"(["v1","k1",3,"Week 3","https://v/3",55])", "<read>"},
      {R"(["v1","k1",3,"Week 3","https://v/3"])",
       "invalid length 5, expected struct WordpressJourneyMeetingVideoDto with 6 elements"},
      {R"(["v1","k1",3,"Week 3","https://v/3",55,0])", "invalid length 7, expected fewer elements in array"},
  });
}

TEST(LessonCompletionRecord, ReadsBothFormsAndWritesDeclaredOrder) {
  // Input keys may come in any order; the output follows the table, so lessonNumber is written
  // first.
  EXPECT_EQ(round_trip<WordpressJourneyLessonCompletionDto>(R"({"completed":true,"lessonNumber":5})"),
            R"({"lessonNumber":5,"completed":true})");
  EXPECT_EQ(round_trip<WordpressJourneyLessonCompletionDto>("[12,false]"), R"({"lessonNumber":12,"completed":false})");
  // A boolean must be a JSON true or false. Neither the string "true" nor the number 1 is
  // converted.
  expect_errors<WordpressJourneyLessonCompletionDto>({
      {R"({"lessonNumber":5})", "missing field `completed`"},
      {R"({"completed":true})", "missing field `lessonNumber`"},
      {R"({"lessonNumber":5,"completed":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"lessonNumber":5,"completed":1})", "invalid type: integer `1`, expected a boolean"},
  });
}

}  // namespace
}  // namespace fellgrove::journey
