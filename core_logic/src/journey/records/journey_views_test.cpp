/*
 * Checks the week and access views at two points: their exact JSON text, and the merging of a
 * partner week reply into a locally built week. The week tests start from local_week, parse reply
 * text with must_read, merge it with take_week_reply, then inspect fields or the serialized view.
 * Comparing whole texts pins the key order, so adding or moving a view field means changing the
 * expected strings too.
 */
#include "journey/records/journey_views.hpp"

#include <gtest/gtest.h>

#include "journey/records/records_test_helpers.hpp"

namespace fellgrove::journey {
namespace {

using testing::must_read;

// Sets just the summary id and the stored link, so anything else found in a merged view came from
// the reply or from a default.
SeraluneWeekView local_week(std::string stored_link) {
  SeraluneWeekView view;
  view.summary.id = "W-1";
  view.meeting_embed_url = std::move(stored_link);
  return view;
}

// The expected text is a raw literal: its \" and \n are two-character JSON escapes, while the
// input holds a real quote and a real line break.
TEST(AccessView, WritesEveryKeyInDeclaredOrder) {
  SeraluneAccessView view{
      .default_cohort_id = "c1",
      .cohorts = {{.id = "c1", .title = "Spring \"26\"", .start_date = "2026-01-05", .end_date = "2027-06-07",
                   .status = "active", .sort_order = -1,
                   .weeks = {{.id = "W1", .cohort_id = "c1", .week_number = 1, .meeting_date = "2026-01-05",
                              .focus = "Line\nbreak", .lesson_numbers = {1, 2}, .has_meeting_video = true}}}},
  };
  EXPECT_EQ(to_json_reply(std::move(view)),
            R"({"defaultCohortId":"c1","cohorts":[{"id":"c1","title":"Spring \"26\"","startDate":"2026-01-05",)"
            R"("endDate":"2027-06-07","status":"active","sortOrder":-1,"weeks":[{"id":"W1","cohortId":"c1",)"
            R"("weekNumber":1,"meetingDate":"2026-01-05","focus":"Line\nbreak","lessonNumbers":[1,2],)"
            R"("hasMeetingVideo":true}]}]})");
  EXPECT_EQ(to_json_reply(SeraluneAccessView{}), R"({"defaultCohortId":"","cohorts":[]})");
}

TEST(AccessView, DefaultCohortIsTheLastEnrollingOrActiveElseTheLast) {
  // Ids follow position, starting at c1, so an expected "c2" means the second status in the list.
  auto cohorts = [](std::initializer_list<const char*> statuses) {
    std::vector<SeraluneCohortView> list;
    int n = 0;
    for (const char* status : statuses) {
      SeraluneCohortView cohort;
      cohort.id = "c" + std::to_string(++n);
      cohort.status = status;
      list.push_back(std::move(cohort));
    }
    return list;
  };
  EXPECT_EQ(default_cohort_id(cohorts({"active", "enrolling", "closed"})), "c2");
  EXPECT_EQ(default_cohort_id(cohorts({"active", "closed", "draft"})), "c1");
  // Status matching is case-sensitive: "Active" does not count, so nothing matches and the last
  // cohort, c3, is chosen.
  EXPECT_EQ(default_cohort_id(cohorts({"Active", "closed", "draft"})), "c3");
  EXPECT_EQ(default_cohort_id({}), "");
}

// The journals differ in isPublic and canEdit: j1 has neither, j2 only canEdit, j3 only isPublic.
// Just j2 is kept, so being public is not enough.
TEST(WeekView, TakesThePartnerWeekReply) {
  auto reply = must_read<WordpressJourneyWeekDto>(
      R"({"discussions":[["c","","k",1,0,"a","","b",1]],)"
      R"("journals":[["j1","k",1,0,"a","x","","","",false,false,1,1],["j2","k",1,0,"a","y","","","",false,true,1,1],)"
      R"(["j3","k",1,0,"a","z","","","",true,false,1,1]],)"
      R"("meetingVideo":["v","k",1,"Recording","https://v",77],)"
      R"("resources":[["r","k",1,2,"Intro","d","https://r","pdf",4,9]],"completedLessonNumbers":[7,3,7]})");
  auto view = local_week("https://stored");
  take_week_reply(view, std::move(reply));
  ASSERT_EQ(view.journal_entries.size(), 1u);
  EXPECT_EQ(view.journal_entries[0].id, "j2");
  EXPECT_EQ(view.meeting_embed_url, "https://v");
  EXPECT_TRUE(view.summary.has_meeting_video);
  // Cohort "k" and week 1 of the reply do not reach the summary, which keeps its local values. The
  // repeated 7 stays in the completed lessons. This check comes last because it moves the view
  // away.
  EXPECT_EQ(to_json_reply(std::move(view)),
            R"({"summary":{"id":"W-1","cohortId":"","weekNumber":0,"meetingDate":"","focus":"","lessonNumbers":[],)"
            R"("hasMeetingVideo":true},"lessons":[],"comments":[{"id":"c","parentId":"","cohortId":"k","weekNumber":1,)"
            R"("authorId":0,"authorName":"a","authorAvatarUrl":"","body":"b","createdAt":1,"replies":[]}],)"
            R"("journalEntries":[{"id":"j2","cohortId":"k","weekNumber":1,"lessonNumber":0,"authorName":"a",)"
            R"("body":"y","emotion":"","audioDataUrl":"","audioFileId":"","isPublic":false,"canEdit":true,)"
            R"("createdAt":1,"updatedAt":1}],"meetingVideoId":"v","meetingVideoTitle":"Recording",)"
            R"("meetingVideoUpdatedAt":77,"meetingEmbedUrl":"https://v","connections":[{"id":"r","label":"Intro",)"
            R"("description":"d","url":"https://r","resourceType":"pdf","lessonNumber":2,"sortOrder":4,)"
            R"("updatedAt":9}],"completedLessonNumbers":[7,3,7]})");
}

// With no video in the reply, the flag depends on the stored link alone, so the loop covers a week
// with a link and one without.
TEST(WeekView, WithoutMeetingVideoKeepsTheStoredLink) {
  for (const std::string link : {"https://stored", ""}) {
    auto view = local_week(link);
    take_week_reply(view, must_read<WordpressJourneyWeekDto>(R"({"discussions":[],"journals":[]})"));
    EXPECT_EQ(view.meeting_video_id, "");
    EXPECT_EQ(view.meeting_video_title, "");
    EXPECT_EQ(view.meeting_video_updated_at, 0);
    EXPECT_EQ(view.meeting_embed_url, link);
    EXPECT_EQ(view.summary.has_meeting_video, !link.empty());
    EXPECT_TRUE(view.connections.empty());
    EXPECT_TRUE(view.journal_entries.empty());
  }
}

}  // namespace
}  // namespace fellgrove::journey
