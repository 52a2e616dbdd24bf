// The twelve journey content commands through the dispatcher's road against the stand-in
// partner site: what each sends (method, encoded path, query, body bytes, multipart parts in
// order) and answers, the local mirrors they keep, the texts of their refusals, the reference
// seed under a version change, and the link checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journey/reference_seed.hpp"
#include "security/cloud_credentials.hpp"
#include "journey_command_fixture.hpp"
#include "storage/protected_payload.hpp"
#include "support/encoding.hpp"

namespace solvenar::partner_site::testing {
namespace {

using nlohmann::json;

// Keeps the parts in the order they arrived, so comparing the result with a full list checks the
// order and also that no part is extra or missing.
std::vector<std::string> part_names(const SiteRequest& request) {
  std::vector<std::string> names;
  for (const auto& part : request.parts) names.push_back(part.name);
  return names;
}

// Builds the data URL the page would hand over: header, one comma, then the Base64 of the raw
// bytes. The default header carries a codecs parameter between the audio type and the base64 mark,
// so the ordinary case also covers a type with parameters.
std::string voice_note(std::string_view bytes, std::string_view header = "data:audio/webm;codecs=opus;base64") {
  return std::string(header) + "," + fellgrove::encoding::base64_encode(bytes);
}

// An empty audio argument stands for an entry without a voice note. The defaults name week 2 of
// the current cohort, which the built-in data holds, so a test that changes one argument sees only
// the refusal that argument causes.
json journal_args(std::string body, std::string audio = "", std::int64_t week = 2) {
  return {{"cohortId", kCurrentCohort}, {"weekNumber", week}, {"lessonNumber", 8}, {"body", std::move(body)},
          {"emotion", "calm"}, {"audioDataUrl", std::move(audio)}, {"isPublic", false}};
}

// ---- the overview ---------------------------------------------------------------------------

TEST_F(JourneyCommandTest, TheOverviewShowsTheBuiltInProgrammeWithoutPartnerCredentials) {
  {
    // SetUp has already saved the student's sign-in, so it has to be removed here before the
    // overview is asked for.
    fellgrove::ElementStoreAccess& store = *storage;
    ASSERT_TRUE(fellgrove::delete_cloud_credentials(store, user_id, fellgrove::kPartnerCredentialProvider));
  }
  // This is the first journey operation on an empty store, so the same call writes the built-in
  // data and then reads it back.
  const json overview = ok("load_seralune");
  ASSERT_EQ(overview["cohorts"].size(), 2u);
  EXPECT_EQ(overview["defaultCohortId"], kCurrentCohort);
  const json& founding = overview["cohorts"][0];
  const json& current = overview["cohorts"][1];
  EXPECT_EQ(founding["id"], kFoundingCohort);
  EXPECT_EQ(current["title"], "2026 Seralune");
  ASSERT_EQ(current["weeks"].size(), 75u);
  EXPECT_EQ(current["weeks"][0]["meetingDate"], "2026-09-02");
  EXPECT_EQ(current["weeks"][1]["meetingDate"], "2026-09-09");
  // Meetings are seven days apart: week 75 comes 74 x 7 = 518 days after 2026-09-02, which is
  // 2028-02-02. Checking the far end catches a drift that the first two weeks would not show.
  EXPECT_EQ(current["weeks"][74]["meetingDate"], "2028-02-02");
  EXPECT_EQ(current["weeks"][0]["hasMeetingVideo"], true);
  EXPECT_EQ(founding["weeks"][0]["hasMeetingVideo"], false);
  EXPECT_EQ(current["weeks"][0]["id"], "ORL-JOURNEY-WEEK-2026-september-01");
  // The overview comes from the local store alone. A single request here would mean it had begun
  // to depend on the partner site.
  EXPECT_TRUE(site.requests().empty());
  // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
  // The elapsed time that follows differs from run to run and is left out.
  EXPECT_EQ(log->snapshot().back().message.rfind("Load Seralune cohorts completed in ", 0), 0u);
}

// ---- the week view and its mirrors ----------------------------------------------------------

TEST_F(JourneyCommandTest, TheWeekViewJoinsThePartnersWeekWithTheLocalSyllabusAndMirrorsIt) {
  // The reply is kept whole because the second load further down is compared with it.
  const json week = ok("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}});
  const auto sent = site.requests_to("orlendel-journey-week");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].target, "/wp-json/orl/v1/app/journey/week?cohort_id=2026-september&week_number=1");

  EXPECT_EQ(week["summary"]["id"], "ORL-JOURNEY-WEEK-2026-september-01");
  EXPECT_EQ(week["summary"]["meetingDate"], "2026-09-02");
  EXPECT_EQ(week["summary"]["lessonNumbers"], json({1, 2, 3, 4, 5}));
  EXPECT_EQ(week["summary"]["hasMeetingVideo"], true);
  EXPECT_EQ(week["lessons"].size(), 6u);  // the Workbook's introduction, then lessons 1 to 5
  ASSERT_EQ(week["comments"].size(), 1u);
  // The three discussions reach the page as one tree: 101 is the only root, 102 is its reply and
  // 103 is the reply to 102. That is why the list has size 1 although three elements are mirrored
  // below.
  EXPECT_EQ(week["comments"][0]["replies"][0]["replies"][0]["id"], "discussion-103");
  ASSERT_EQ(week["journalEntries"].size(), 1u);  // only the member's own entry
  EXPECT_EQ(week["journalEntries"][0]["id"], "journal-201");
  EXPECT_EQ(week["meetingVideoId"], "video-701");
  EXPECT_EQ(week["meetingEmbedUrl"], "https://www.youtube.com/embed/dQw4w9WgXcQ");
  EXPECT_EQ(week["connections"][0]["label"], "Meeting notes, week one");
  EXPECT_EQ(week["completedLessonNumbers"], json({1, 2}));

  // Posts and replies are stored flat; only the member's own journal entry is mirrored.
  for (const char* id : {"discussion-101", "discussion-102", "discussion-103"}) {
    auto comment = stored(std::string("ORL-JOURNEY-COMMENT-") + id, "ORLJourneyComment");
    ASSERT_TRUE(comment.has_value()) << id;
    // The origin begins with ORL-WEEK-, while the week's own id begins with ORL-JOURNEY-WEEK-. The
    // two strings are not interchangeable.
    EXPECT_EQ(comment->element_origin, "ORL-WEEK-2026-september-01");
  }
  // ParentID holds the partner's own id, without the ORL-JOURNEY-COMMENT- prefix of the mirrored
  // element. A lookup of the parent in the store has to add that prefix.
  EXPECT_EQ(attributes_of(*stored("ORL-JOURNEY-COMMENT-discussion-102", "ORLJourneyComment"))["ParentID"],
            "discussion-101");
  EXPECT_TRUE(stored("ORL-JOURNEY-JOURNAL-journal-201", "ORLJourneyJournalEntry").has_value());
  EXPECT_FALSE(stored("ORL-JOURNEY-JOURNAL-journal-202", "ORLJourneyJournalEntry").has_value());

  // A second load rewrites the same elements: nothing is added, every revision is new.
  const auto before = stored("ORL-JOURNEY-COMMENT-discussion-101", "ORLJourneyComment");
  // The count and the earlier copy of discussion 101 must both be taken before the second load, or
  // there would be nothing to compare with.
  const auto count = storage->list_elements_by_type("ORLJourneyComment")->size();
  EXPECT_EQ(ok("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}}), week);
  const auto after = stored("ORL-JOURNEY-COMMENT-discussion-101", "ORLJourneyComment");
  EXPECT_EQ(storage->list_elements_by_type("ORLJourneyComment")->size(), count);
  // A new revision together with identical payload bytes shows that the element was written again
  // with the same content, neither skipped nor altered.
  EXPECT_NE(before->element_revision, after->element_revision);
  EXPECT_EQ(before->element_data_blob, after->element_data_blob);
}

TEST_F(JourneyCommandTest, AWeekViewSkipsARecordItsMirrorRefusesAndStillAnswers) {
  // Both added records belong to week 1 of the current cohort and have only whitespace as their
  // body; the journal entry has no voice note either. The partner site serves them, but the local
  // mirror's rules refuse them.
  site.edit([](Community& c) {
    c.discussions.push_back({"discussion-blank", "", kCurrentCohort, 1, 3, "   \n ", 1789200100});
    c.journals.push_back({"journal-blank", kCurrentCohort, 1, 1, 2, "  ", "calm", "", "", false, 1789200200, 1789200200});
  });
  const json week = ok("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}});
  // Without the edit this list has one root and the journal list has one entry. Each grows to two,
  // so a record the mirror refuses is still shown to the member.
  EXPECT_EQ(week["comments"].size(), 2u);  // the reply reaches the page as the partner sent it
  EXPECT_EQ(week["journalEntries"].size(), 2u);
  EXPECT_FALSE(stored("ORL-JOURNEY-COMMENT-discussion-blank", "ORLJourneyComment").has_value());
  EXPECT_FALSE(stored("ORL-JOURNEY-JOURNAL-journal-blank", "ORLJourneyJournalEntry").has_value());
  // One refused record must not stop the valid ones of the same week from being mirrored.
  EXPECT_TRUE(stored("ORL-JOURNEY-COMMENT-discussion-101", "ORLJourneyComment").has_value());
  // Lines of other levels, such as the completion line, are filtered out. The comparison then
  // demands exactly two warnings, the discussion's before the journal entry's, each naming the
  // record's id and the reason.
  std::vector<std::string> warnings;
  for (const auto& line : log->snapshot()) {
    if (line.level == fellgrove::LogLevel::Warning) warnings.push_back(line.message);
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Seralune week 1 skipped discussion 'discussion-blank': Validation error: Seralune "
                          "discussion cannot be empty",
                          "Seralune week 1 skipped journal entry 'journal-blank': Validation error: A journal entry "
                          "needs written reflection or a voice note"}));
}

TEST_F(JourneyCommandTest, AWeekTheStoreLacksFailsAfterTheRequestWithTheLocalLookupsText) {
  const std::string empty_week = R"({"discussions":[],"journals":[]})";
  // Two loads follow, and each uses up one scripted reply. The partner's answer is a successful
  // but empty week, so the errors below can only come from the local lookup that runs after the
  // request.
  site.script("orlendel-journey-week", {ScriptedReply::json(200, empty_week), ScriptedReply::json(200, empty_week)});
  // The leading space is not trimmed. It stays in the lookup, in the quoted error text and in the
  // query, where it is encoded as a plus sign.
  EXPECT_EQ(error("load_seralune_week", {{"cohortId", " 2026-september"}, {"weekNumber", 1}}),
            "Storage error: Seralune cohort ' 2026-september' not found");
  EXPECT_EQ(site.requests_to("orlendel-journey-week").at(0).target,
            "/wp-json/orl/v1/app/journey/week?cohort_id=+2026-september&week_number=1");
  // The built-in programme ends at week 75, so 76 is the first number past the end. The cohort is
  // found and the message names the week instead.
  EXPECT_EQ(error("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 76}}),
            "Storage error: Seralune week '76' for cohort '2026-september' not found");
}

// ---- lesson completion ---------------------------------------------------------------------

TEST_F(JourneyCommandTest, LessonCompletionSendsItsBodyAndMapsOnlyAMissingRoute) {
  const json done = ok("set_seralune_lesson_completion",
                       {{"cohortId", kCurrentCohort}, {"lessonNumber", 3}, {"completed", true}});
  EXPECT_EQ(done, json({{"lessonNumber", 3}, {"completed", true}}));
  const auto sent = site.requests_to("orlendel-journey-lesson-completion-save");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  // The body is compared byte for byte. Its keys are in alphabetical order, not in the order of
  // the arguments, and there is no whitespace between them.
  EXPECT_EQ(sent[0].body, R"({"cohortId":"2026-september","completed":true,"lessonNumber":3})");
  EXPECT_EQ(log->snapshot().back().message.rfind("Update Seralune lesson 3 completion completed in ", 0), 0u);

  // With the route gone the site can no longer answer for it, and the command replaces that
  // failure with a text telling the user which update the site needs.
  site.remove_route("orlendel-journey-lesson-completion-save");
  EXPECT_EQ(error("set_seralune_lesson_completion", {{"cohortId", kCurrentCohort}, {"lessonNumber", 3}, {"completed", false}}),
            "Internal error: Seralune community services require the localhost WordPress storage update (version 1.7.0)");
  // The route has to be back before the next call, otherwise lesson 0 would get the missing-route
  // text again instead of the site's own 400.
  site.restore_route("orlendel-journey-lesson-completion-save");
  // Any other refusal reaches the page unchanged.
  const std::string refused = error("set_seralune_lesson_completion",
                                    {{"cohortId", kCurrentCohort}, {"lessonNumber", 0}, {"completed", true}});
  // Only a fragment is looked for, since the status stands inside a longer message. Lesson 0 is
  // not refused locally: it is sent, and the site rejects it.
  EXPECT_NE(refused.find("returned HTTP 400 Bad Request"), std::string::npos) << refused;
}

// ---- journal entries -------------------------------------------------------------------------

TEST_F(JourneyCommandTest, AJournalEntryWithAVoiceNoteIsSentAsPartsInOrderAndMirroredFromTheReply) {
  // The length is given explicitly: four escaped bytes and the five letters of "voice" make 9. The
  // last escape ends at the v because v is not a hexadecimal digit.
  const std::string audio("\x1a\x45\xdf\xa3voice", 9);
  const json entry = ok("save_seralune_journal_entry", journal_args(" Quiet morning ", voice_note(audio)));
  const auto sent = site.requests_to("orlendel-journal-save");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(part_names(sent[0]), (std::vector<std::string>{"id", "cohortId", "weekNumber", "lessonNumber", "body",
                                                          "emotion", "audioFile", "isPublic"}));
  const std::string id = sent[0].part("id")->content;
  // The id is made on this side and sent with the entry; 36 characters is the length of a
  // hyphenated UUID. The same id then names the reply, the mirrored entry and the mirrored audio,
  // which is how the checks below find them.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(sent[0].part("body")->content, " Quiet morning ");
  // Form parts are text, so the flag travels as "0" or "1" and not as the JSON words false and
  // true.
  EXPECT_EQ(sent[0].part("isPublic")->content, "0");
  EXPECT_EQ(sent[0].part("audioFile")->filename, "journal-voice-note.webm");
  // The codecs parameter of the data URL is dropped: "audio/webm;codecs=opus" goes out as plain
  // "audio/webm", and the mirror stores the same short type.
  EXPECT_EQ(sent[0].part("audioFile")->content_type, "audio/webm");
  EXPECT_EQ(sent[0].part("audioFile")->content, audio);

  EXPECT_EQ(entry["id"], id);
  EXPECT_EQ(entry["body"], " Quiet morning ");  // the reply as the partner sent it
  const auto mirrored = stored("ORL-JOURNEY-JOURNAL-" + id, "ORLJourneyJournalEntry");
  ASSERT_TRUE(mirrored.has_value());
  // The mirror trims the body, while the request and the reply keep the outer spaces. Text shown
  // from the reply and text read from the store can therefore differ.
  EXPECT_EQ(attributes_of(*mirrored)["Body"], "Quiet morning");
  EXPECT_EQ(attributes_of(*mirrored)["LessonNumber"], 8);
  // The entry refers to its voice note by element id, and both ids end in the same entry id. Entry
  // and note have to change together, as the update below checks.
  EXPECT_EQ(attributes_of(*mirrored)["AudioFileID"], "ORL-JOURNEY-AUDIO-" + id);
  const auto note = stored("ORL-JOURNEY-AUDIO-" + id, "AudioFile");
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(attributes_of(*note)["AudioData"], fellgrove::encoding::base64_encode(audio));
  EXPECT_EQ(attributes_of(*note)["MimeType"], "audio/webm");

  // An update without a voice note sends no file part; the partner drops the note, so does the mirror.
  const json updated = ok("update_seralune_journal_entry", {{"entryId", " " + id + " "}, {"body", "Later"},
                                                            {"emotion", "hopeful"}, {"audioDataUrl", "  "},
                                                            {"isPublic", true}});
  const auto update = site.requests_to("orlendel-journal-update").at(0);
  // The entry id was passed with a space on each side. It is trimmed before it becomes a path
  // segment; otherwise the path would carry encoded spaces and name no entry.
  EXPECT_EQ(update.target, "/wp-json/orl/v1/app/journey/journals/" + id);
  // An audioDataUrl of two spaces counts as no voice note, so no audioFile part appears. The entry
  // id is in the path and the cohort, week and lesson are not sent again.
  EXPECT_EQ(part_names(update), (std::vector<std::string>{"body", "emotion", "isPublic"}));
  EXPECT_EQ(update.part("isPublic")->content, "1");
  EXPECT_EQ(updated["body"], "Later");
  EXPECT_FALSE(stored("ORL-JOURNEY-AUDIO-" + id, "AudioFile").has_value());
  // The attribute stays in the element as an empty string once the note is gone, so it does not
  // point to the deleted audio element.
  EXPECT_EQ(attributes_of(*stored("ORL-JOURNEY-JOURNAL-" + id, "ORLJourneyJournalEntry"))["AudioFileID"], "");

  // A command with nothing to return answers the text null. The raw body is compared because ok()
  // would parse it into a null value, the same value it returns after a failure.
  EXPECT_EQ(with_session("delete_seralune_journal_entry", {{"entryId", id}}).body, "null");
  EXPECT_EQ(site.requests_to("orlendel-journal-delete").at(0).method, "DELETE");
  EXPECT_FALSE(stored("ORL-JOURNEY-JOURNAL-" + id, "ORLJourneyJournalEntry").has_value());
}

TEST_F(JourneyCommandTest, VoiceNotesAndEntriesTheMirrorWouldRefuseAreRefusedBeforeSending) {
  // This is 12 x 1024 x 1024 = 12582912 bytes, the largest accepted note. One more byte is refused
  // in the table, and exactly this size is sent at the end.
  const std::string twelve_mib(12 * 1024 * 1024, 'a');
  struct Case {
    json args;
    std::string error;
  };
  // Each row breaks one rule. The data: prefix is matched by case and allows no space after it.
  // The payload must be strict Base64: "AAA" has length 3, and a line break is reported at its
  // offset. A blank body with blank audio counts as an empty entry. 50001 characters is one over
  // the limit. Week 76 is well formed but absent from the store, so that lookup also precedes the
  // request.
  const Case cases[] = {
      {journal_args("x", "data:audio/webm;base64"), "Validation error: Journal voice note data URL is missing its encoded payload"},
      {journal_args("x", "DATA:audio/webm;base64,AAAA"), "Validation error: Journal voice note must declare an audio type"},
      {journal_args("x", "data:video/webm;base64,AAAA"), "Validation error: Journal voice note must declare an audio type"},
      {journal_args("x", "data: audio/webm;base64,AAAA"), "Validation error: Journal voice note must declare an audio type"},
      {journal_args("x", "data:audio/webm,AAAA"), "Validation error: Journal voice note must use Base64 encoding"},
      {journal_args("x", "data:audio/webm;base64,AAA"), "Validation error: Invalid journal voice note: invalid length 3"},
      {journal_args("x", "data:audio/webm;base64,AA\nAA"),
       "Validation error: Invalid journal voice note: invalid character 0x0A at offset 2"},
      {journal_args("x", "data:audio/webm;base64,"), "Validation error: Journal voice notes must be between 1 byte and 12 MB"},
      {journal_args("x", voice_note(twelve_mib + "b")), "Validation error: Journal voice notes must be between 1 byte and 12 MB"},
      {journal_args("  ", " "), "Validation error: A journal entry needs written reflection or a voice note"},
      {journal_args(std::string(50001, 'w')), "Validation error: Journal entries cannot exceed 50000 characters"},
      {journal_args("x", "", 76), "Storage error: Seralune week '76' for cohort '2026-september' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(error("save_seralune_journal_entry", c.args), c.error);
  }
  // Refusing before sending keeps the two sides in step: the partner never holds an entry that the
  // local mirror would then reject.
  EXPECT_TRUE(site.requests_to("orlendel-journal-save").empty());
  // Exactly 12 MiB is sent.
  ok("save_seralune_journal_entry", journal_args("", voice_note(twelve_mib)));
  // Index 0 is this entry, because none of the refused cases reached the route. The empty body is
  // accepted since the voice note alone is enough.
  EXPECT_EQ(site.requests_to("orlendel-journal-save").at(0).part("audioFile")->content.size(), twelve_mib.size());
}

// ---- resources and meeting videos ----------------------------------------------------------

TEST_F(JourneyCommandTest, TheResourcesListingSendsTheCohortExactlyAsReceived) {
  // The community loads trim it; the site here knows no cohort with the spaces.
  const std::string refused = error("load_seralune_resources", {{"cohortId", " 2026-september "}});
  EXPECT_NE(refused.find("HTTP 404"), std::string::npos) << refused;
  // Both outer spaces reach the query as plus signs. Trimming here would make the request succeed
  // and hide the difference from the commands that do trim.
  EXPECT_EQ(site.requests_to("orlendel-journey-resources").at(0).target,
            "/wp-json/orl/v1/app/journey/resources?cohort_id=+2026-september+");
}

TEST_F(JourneyCommandTest, ResourcesAndMeetingVideosGoToTheAdministratorRoutes) {
  const json listed = ok("load_seralune_resources", {{"cohortId", kCurrentCohort}});
  EXPECT_EQ(site.requests_to("orlendel-journey-resources").at(0).target,
            "/wp-json/orl/v1/app/journey/resources?cohort_id=2026-september");
  ASSERT_EQ(listed["resources"].size(), 75u);  // two of the first weeks, then one for each later week
  // The partner's order (the programme-wide plan of week 0 first), untouched.
  EXPECT_EQ(listed["resources"][0]["id"], "res-602");
  EXPECT_EQ(listed["resources"][1]["id"], "res-601");

  // The student is refused by the site itself.
  const std::string refused = error("save_seralune_meeting_video", {{"cohortId", kCurrentCohort}, {"weekNumber", 2},
                                                                    {"title", "Week 2"}, {"videoUrl", "https://v/2"}});
  EXPECT_NE(refused.find("returned HTTP 403 Forbidden"), std::string::npos) << refused;

  // Replaces the saved student sign-in. The next command uses the new one without a fresh session,
  // so the credentials are read from the store for each call. The remaining saves and deletions
  // depend on the administrator's rights.
  save_partner_sign_in(kAdminLogin, kAdminPassword);
  const json video = ok("save_seralune_meeting_video", {{"cohortId", kCurrentCohort}, {"weekNumber", 2},
                                                        {"title", " Week 2 "}, {"videoUrl", "https://v.example/2"}});
  // The student's refused attempt went to the same route, so the last request is the
  // administrator's and the first is not.
  const auto video_sent = site.requests_to("orlendel-meeting-video-save");
  const json video_body = json::parse(video_sent.back().body);
  // The id is generated and cannot be written into the expected text. It is taken from the parsed
  // body and put back with dump(), which adds the JSON quotes, so the other bytes are still
  // compared exactly.
  EXPECT_EQ(video_sent.back().body, R"({"cohortId":"2026-september","id":)" + video_body["id"].dump() +
                                        R"(,"title":" Week 2 ","videoUrl":"https://v.example/2","weekNumber":2})");
  EXPECT_EQ(video["title"], " Week 2 ");

  const json resource = ok("save_seralune_resource",
                           {{"resourceId", "  "}, {"cohortId", kCurrentCohort}, {"weekNumber", 2}, {"lessonNumber", 7},
                            {"title", "Notes"}, {"description", ""}, {"url", "https://example.org/n"},
                            {"resourceType", "link"}, {"sortOrder", 3}});
  const auto saved = site.requests_to("orlendel-resource-save").at(0);
  const json body = json::parse(saved.body);
  // A blank resourceId means a new resource, and an id of 36 characters is generated for it. The
  // argument resourceId is sent under the key "id".
  EXPECT_EQ(body["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(saved.body, R"({"cohortId":"2026-september","description":"","id":)" + body["id"].dump() +
                            R"(,"lessonNumber":7,"resourceType":"link","sortOrder":3,"title":"Notes",)"
                            R"("url":"https://example.org/n","weekNumber":2})");
  EXPECT_EQ(resource["id"], body["id"]);

  // Padded in place: GCC 12 warns falsely (-Wrestrict) on a literal + std::string&& when optimising.
  std::string padded_id = " ";
  padded_id.append(resource["id"].get<std::string>()).append(" ");
  // The id is padded to show that deletion trims it, in contrast to the cohort of the resources
  // listing.
  EXPECT_EQ(with_session("delete_seralune_resource", {{"resourceId", padded_id}}).body, "null");
  EXPECT_EQ(site.requests_to("orlendel-resource-delete").at(0).target,
            "/wp-json/orl/v1/app/admin/journey/resources/" + resource["id"].get<std::string>());
  // A path value is one percent-encoded segment.
  error("delete_seralune_resource", {{"resourceId", "res 9/../x"}});
  // The inner space becomes %20 and each slash %2F, while the dots stay as they are. With the
  // slashes encoded, the value remains one segment and cannot climb to another route.
  EXPECT_EQ(site.requests_to("orlendel-resource-delete").at(1).target,
            "/wp-json/orl/v1/app/admin/journey/resources/res%209%2F..%2Fx");
  // After trimming, the value is just "..". Percent-encoding leaves dots alone, and URL handling
  // would resolve such a segment as a step upwards, so it is refused outright. Only the start of
  // the text is compared.
  EXPECT_EQ(error("delete_seralune_resource", {{"resourceId", " .. "}}).rfind("Internal error: Orlendel WordPress "
                                                                              "request 'wordpress/orlendel-resource-"
                                                                              "delete' failed: Validation error: ",
                                                                              0),
            0u);
  // Still two requests, from the real deletion and from "res 9/../x": the ".." value failed before
  // anything was sent.
  EXPECT_EQ(site.requests_to("orlendel-resource-delete").size(), 2u);
}

// ---- the frame's own refusals --------------------------------------------------------------

TEST_F(JourneyCommandTest, EveryPartnerCommandWithoutSavedCredentialsAnswersItsOwnTextAndSendsNothing) {
  {
    fellgrove::ElementStoreAccess& store = *storage;
    // The session stays valid and only the partner sign-in is removed, so every case below gets
    // past the session check and fails at the credentials.
    ASSERT_TRUE(fellgrove::delete_cloud_credentials(store, user_id, fellgrove::kPartnerCredentialProvider));
  }
  const std::string id = "x";
  // Each row passes a complete set of arguments, because a missing one would be reported before
  // the credentials are looked at. Some values are empty on purpose: the credentials text must
  // still be the answer.
  const std::pair<const char*, json> cases[] = {
      {"load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}}},
      {"set_seralune_lesson_completion", {{"cohortId", kCurrentCohort}, {"lessonNumber", 1}, {"completed", true}}},
      {"save_seralune_journal_entry", journal_args("x")},
      {"update_seralune_journal_entry",
       {{"entryId", id}, {"body", "x"}, {"emotion", ""}, {"audioDataUrl", ""}, {"isPublic", false}}},
      {"delete_seralune_journal_entry", {{"entryId", id}}},
      {"load_seralune_resources", {{"cohortId", kCurrentCohort}}},
      {"delete_seralune_resource", {{"resourceId", id}}},
      {"save_seralune_resource",
       {{"resourceId", id}, {"cohortId", kCurrentCohort}, {"weekNumber", 1}, {"lessonNumber", 1}, {"title", ""},
        {"description", ""}, {"url", ""}, {"resourceType", ""}, {"sortOrder", 0}}},
      {"save_seralune_meeting_video",
       {{"cohortId", kCurrentCohort}, {"weekNumber", 1}, {"title", ""}, {"videoUrl", ""}}},
  };
  // Paired with the cases by position: texts[i] belongs to cases[i]. A new command needs a row in
  // both lists at the same place.
  const char* texts[] = {
      "Saved WordPress credentials are required to load journey discussions and journals",
      "Saved WordPress credentials are required to update Journey lesson progress",
      "Saved WordPress credentials are required to save a journal entry",
      "Saved WordPress credentials are required to update a journal entry",
      "Saved WordPress credentials are required to delete a journal entry",
      "Saved WordPress credentials are required to load journey resources",
      "Saved WordPress credentials are required to delete journey resources",
      "Saved WordPress credentials are required to manage journey resources",
      "Saved WordPress credentials are required to manage meeting videos",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(error(cases[i].first, cases[i].second), texts[i]);
  }
  EXPECT_TRUE(site.requests().empty());
  // The integer argument fills the label in decimal; the failure is logged with the text.
  EXPECT_EQ(log->snapshot()[0].message.rfind("Load Seralune week 1 failed in ", 0), 0u);
  EXPECT_NE(log->snapshot()[0].message.find(": Saved WordPress credentials are required to load journey"),
            std::string::npos);
}

TEST_F(JourneyCommandTest, ArgumentsAreTakenInOrderBeforeTheSessionCheck) {
  // All three arguments are missing, yet only sessionToken is named, because reading stops at the
  // first one that fails. A missing token is thus an argument error, not a security error.
  EXPECT_EQ(call("load_seralune_week", json::object()).body,
            "invalid args `sessionToken` for command `load_seralune_week`: command load_seralune_week missing "
            "required key sessionToken");
  // A numeric string is not converted: "3" is refused where an integer is expected, even with a
  // valid session.
  EXPECT_EQ(with_session("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", "3"}}).body,
            "invalid args `weekNumber` for command `load_seralune_week`: invalid type: string \"3\", expected i64");
  // This command's arguments are complete, so reading them succeeds and the false token is caught
  // by the session check that follows.
  EXPECT_EQ(call("load_seralune", {{"sessionToken", "not-mine"}}).body, "Security error: Invalid session token");
  EXPECT_TRUE(site.requests().empty());
}

// ---- the reference seed --------------------------------------------------------------------

TEST_F(JourneyCommandTest, TheSeedRestoresTheSyllabusAndKeepsFacilitatorEditsAcrossAVersionChange) {
  // Loads once so that the built-in data exists and can be edited.
  ok("load_seralune");
  const std::string id = "ORL-JOURNEY-WEEK-2026-september-03";
  auto week = *stored(id, "ORLJourneyWeek");
  json attributes = attributes_of(week);
  // Remembered before the edits, to be compared with the week after the seed has run again.
  const json seeded_lessons = attributes["LessonNumbers"];
  // Two kinds of edits are mixed here. Focus and WeekNumber belong to the syllabus and must be
  // restored; the meeting link, the connection links and the facilitator belong to the people
  // running the group and must survive.
  attributes["Focus"] = "Edited by hand";
  // The JSON library treats 3.0 and 3 as equal, so a seed that compared by value alone would leave
  // the wrong type in place.
  attributes["WeekNumber"] = 3.0;  // equal by value, not by type
  attributes["MeetingEmbedURL"] = "https://zoom.us/j/111";
  attributes["ConnectionLinks"] = json::array({{{"Label", "Group"}, {"URL", "https://example.org/g"}}});
  attributes["Facilitator"] = "Orla";
  const std::string blob = fellgrove::wrap_attributes("ORLJourneyWeek", attributes);
  week.element_data_blob = fellgrove::Bytes(blob.begin(), blob.end());
  ASSERT_TRUE(storage->update_element(week));
  ASSERT_TRUE(storage->delete_element("ORL-COHORT-2025-founding", "ORLJourneyCohort"));

  // While the store is aligned nothing changes.
  EXPECT_EQ(error("load_seralune"), "Validation error: Seralune week number '0' is outside 1-75");
  // Any stored version that differs from the built-in one makes the next load run the seed again.
  ASSERT_TRUE(storage->set_engine_metadata(fellgrove::journey::kReferenceSeedVersionKey, "an older syllabus"));
  const json overview = ok("load_seralune");
  EXPECT_EQ(overview["cohorts"].size(), 2u);
  const json now = attributes_of(*stored(id, "ORLJourneyWeek"));
  EXPECT_NE(now["Focus"], "Edited by hand");
  EXPECT_TRUE(now["WeekNumber"].is_number_integer());
  EXPECT_EQ(now["LessonNumbers"], seeded_lessons);
  EXPECT_EQ(now["MeetingEmbedURL"], "https://zoom.us/j/111");
  EXPECT_EQ(now["ConnectionLinks"], attributes["ConnectionLinks"]);
  EXPECT_EQ(now["Facilitator"], "Orla");
  // The cohort deleted above is back, complete with its metadata, so the seed recreates missing
  // elements as well as correcting existing ones.
  EXPECT_EQ(stored("ORL-COHORT-2025-founding", "ORLJourneyCohort")->element_meta_data,
            R"({"category":"SeraluneCohort","localOnly":true,"source":"seralune-syllabus"})");
  // The seed records its own version when it is done. Without that, each later load would run it
  // again.
  EXPECT_EQ(storage->get_engine_metadata(fellgrove::journey::kReferenceSeedVersionKey)->value(),
            "2026-09-03-syllabus-week-alignment-v2");
}

// ---- links ---------------------------------------------------------------------------------

TEST_F(JourneyCommandTest, LinksOpenOnlyInTheirCheckedForm) {
  struct Case {
    const char* command;
    const char* link;
    std::string answer;  // "null" when opened
    // An empty string means that the shell must not have been handed any link.
    const char* opened;
  };
  const Case cases[] = {
      {"open_seralune_zoom_meeting", " https://US02Web.Zoom.us/j/5302917486?pwd=a b ", "null",
       "https://us02web.zoom.us/j/5302917486?pwd=a%20b"},
      {"open_seralune_zoom_meeting", "https://zoom.us/j", "null", "https://zoom.us/j"},
      {"open_seralune_zoom_meeting", "http://zoom.us/j/1", "Validation error: Seralune meetings require an HTTPS zoom.us link", ""},
      {"open_seralune_zoom_meeting", "https://evilzoom.us/j/1", "Validation error: Seralune meetings require an HTTPS zoom.us link", ""},
      {"open_seralune_zoom_meeting", "https://zoom.us//", "Validation error: Seralune meetings require an HTTPS zoom.us link", ""},
      {"open_seralune_zoom_meeting", "zoom.us/j/1", "Validation error: The Zoom meeting link is invalid: relative URL without a base", ""},
      {"open_seralune_zoom_meeting", "  ", "Validation error: The Zoom meeting link is invalid: relative URL without a base", ""},
      {"open_seralune_zoom_meeting", "https://zoom.us:99999/j", "Validation error: The Zoom meeting link is invalid: invalid port number", ""},
      {"open_seralune_external_link", " example.org/notes ", "null", "https://example.org/notes"},
      {"open_seralune_external_link", "www.example", "null", "https://www.example/"},
      {"open_seralune_external_link", "HTTP://Example.org", "null", "http://example.org/"},
      {"open_seralune_external_link", "notes", "The journey link is invalid: relative URL without a base", ""},
      {"open_seralune_external_link", "", "The journey link is invalid: relative URL without a base", ""},
      {"open_seralune_external_link", "example.org/?next=https://x", "The journey link is invalid: relative URL without a base", ""},
      {"open_seralune_external_link", "ftp://example.org/f", "Only HTTP and HTTPS journey links can be opened", ""},
      {"open_seralune_external_link", "mailto:ada", "Only HTTP and HTTPS journey links can be opened", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.link);
    // The shell is shared by all cases, so links recorded by an earlier one must be cleared first.
    shell.opened.clear();
    // with_session is used because the table mixes successes and refusals, while ok() and error()
    // would each fail on one of the two kinds.
    Reply reply = with_session(c.command, {{"url", c.link}});
    EXPECT_EQ(reply.body, c.answer);
    EXPECT_EQ(shell.opened, std::string(c.opened).empty() ? std::vector<std::string>{}
                                                          : std::vector<std::string>{c.opened});
  }
  // This comes last because the flag stays set. The link itself passes the checks, so the failure
  // is the shell's, and its reason is appended to the command's text.
  shell.refuse = true;
  EXPECT_EQ(error("open_seralune_external_link", {{"url", "example.org"}}), "Unable to open the link: no browser here");
}

}  // namespace
}  // namespace solvenar::partner_site::testing
