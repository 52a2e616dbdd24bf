/*
 * Starts a fresh PartnerSite on loopback for each test, sends requests through SiteClient, or
 * through httplib directly where connection reuse or TLS is being tested, and compares the answers
 * with what is expected. Tests that need more than the answer also read the request journal or a
 * copy of the community. No site is shared between tests, but inside a test the requests build on
 * each other: records saved early are updated, counted or deleted later, and scripted replies are
 * used up in order. Reordering the requests of a test can therefore change its result.
 */
#include "partner_site.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "journey/records/discussion_records.hpp"
#include "journey/records/feed_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/message_records.hpp"
#include "journey/records/resource_records.hpp"
#include "journey/records/week_records.hpp"
#include "site_client_fixture.hpp"
#include "support/encoding.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::partner_site {
namespace {

namespace journey = fellgrove::journey;

using namespace testing;
using nlohmann::json;

// One request per route that the site accepts from its administrator in the demo community.
struct RouteCall {
  // Endpoint name as the journal records it; the set of these names must equal route_names().
  std::string route;
  // Takes the client as an argument, so the table can be built without a site and run later with
  // whichever sign-in the test chooses.
  std::function<Answer(SiteClient&)> send;
};

// The order of the entries matters, because one site receives them all from top to bottom. The
// discussion d-1, the journal j-1 and the meeting video v-1 are saved first, and later entries
// update or delete them by the same id. Moving a delete above its save would leave it without a
// record to act on.
std::vector<RouteCall> one_call_per_route() {
  // The lambdas capture this string by copy because they run after the function has returned; a
  // captured reference would dangle.
  const std::string c = kCurrentCohort;
  return {
      {"current-user", [](SiteClient&) { return Answer{}; }},  // signed in differently: own test
      {"orlendel-member", [](SiteClient& s) {
         // This route takes the credentials in the body, so the sign-in test can also call it from
         // a client that sends no header.
         return s.post("/wp-json/orl/v1/member/login", {{"login", kAdminLogin}, {"password", kAdminPassword}});
       }},
      {"orlendel-avatar", [](SiteClient& s) {
         // Each form part is name, content, file name and content type, with the last two empty
         // for plain fields. The picture travels as base64 text in such a plain field, not as a
         // file part, and its own name and type are fields beside it.
         return s.post_form("/wp-json/orl/v1/member/avatar",
                            {{"login", kAdminLogin, "", ""}, {"password", kAdminPassword, "", ""},
                             {"fileName", "me.png", "", ""}, {"contentType", "image/png", "", ""},
                             {"avatarBase64", fellgrove::encoding::base64_encode(sample_png()), "", ""}});
       }},
      {"orlendel-posts", [](SiteClient& s) { return s.get("/wp-json/orl/v1/app/posts?per_page=24&page=1"); }},
      {"orlendel-journey-week", [c](SiteClient& s) { return s.get(kJourney + "/week?cohort_id=" + c + "&week_number=1"); }},
      {"orlendel-journey-feed", [c](SiteClient& s) {
         return s.get(kJourney + "/feed?cohort_id=" + c + "&current_week_number=3&limit=10&recent_upload_limit=4");
       }},
      {"orlendel-discussion-save", [c](SiteClient& s) {
         // The sender chooses the id here, which lets the update and delete entries below address
         // the same discussion as d-1.
         return s.post(kJourney + "/discussions",
                       {{"body", "Hello"}, {"cohortId", c}, {"id", "d-1"}, {"parentId", ""}, {"weekNumber", 2}});
       }},
      {"orlendel-discussion-update", [](SiteClient& s) { return s.post(kJourney + "/discussions/d-1", {{"body", "Hi"}}); }},
      {"orlendel-discussion-delete", [](SiteClient& s) { return s.del(kJourney + "/discussions/d-1"); }},
      {"orlendel-feed-post-save", [c](SiteClient& s) {
         // No id is sent, and a table of fixed calls cannot take one from the reply, so the update
         // and delete below name posts 301 and 302. Using two posts also keeps the delete from
         // depending on the update.
         return s.post(kJourney + "/feed-posts", {{"body", "B"}, {"cohortId", c}, {"tag", ""}, {"title", "T"}});
       }},
      {"orlendel-feed-post-update", [](SiteClient& s) {
         return s.put(kJourney + "/feed-posts/admin-post-301", {{"body", "B"}, {"tag", "t"}, {"title", "T"}});
       }},
      {"orlendel-feed-post-delete", [](SiteClient& s) { return s.del(kJourney + "/feed-posts/admin-post-302"); }},
      {"orlendel-journal-save", [c](SiteClient& s) {
         // Journals go as form parts, so numbers and flags are text here ("2", "0"). The JSON
         // routes differ: message read refuses a partnerId sent as "1" with status 400.
         return s.post_form(kJourney + "/journals", {{"id", "j-1", "", ""}, {"cohortId", c, "", ""},
                                                     {"weekNumber", "2", "", ""}, {"lessonNumber", "8", "", ""},
                                                     {"body", "Today", "", ""}, {"emotion", "calm", "", ""},
                                                     {"isPublic", "0", "", ""}});
       }},
      {"orlendel-journal-update", [](SiteClient& s) {
         // The path names the entry, so the form carries neither id nor cohort. The voice note is
         // the part with a file name and a content type of its own.
         return s.post_form(kJourney + "/journals/j-1", {{"body", "Later", "", ""}, {"emotion", "joy", "", ""},
                                                         {"audioFile", "OggS", "journal-voice-note.ogg", "audio/ogg"},
                                                         {"isPublic", "1", "", ""}});
       }},
      {"orlendel-journal-delete", [](SiteClient& s) { return s.del(kJourney + "/journals/j-1"); }},
      {"orlendel-journey-lesson-completion-save", [c](SiteClient& s) {
         return s.post(kJourney + "/lessons/completion", {{"cohortId", c}, {"completed", true}, {"lessonNumber", 5}});
       }},
      {"orlendel-journey-members", [c](SiteClient& s) { return s.get(kJourney + "/members?cohort_id=" + c); }},
      {"orlendel-journey-member-bio-save", [c](SiteClient& s) {
         return s.post(kJourney + "/members/bio", {{"bio", "Hello\nthere"}, {"cohortId", c}, {"memberId", 1}});
       }},
      {"orlendel-journey-member-bio-clear", [c](SiteClient& s) {
         return s.post(kAdmin + "/members/bio/clear", {{"cohortId", c}, {"memberId", 3}});
       }},
      {"orlendel-journey-member-block-save", [c](SiteClient& s) {
         return s.post(kJourney + "/members/block", {{"blocked", true}, {"cohortId", c}, {"memberId", 4}});
       }},
      {"orlendel-journey-member-mute-save", [c](SiteClient& s) {
         return s.post(kJourney + "/members/mute", {{"cohortId", c}, {"memberId", 5}, {"muted", true}});
       }},
      {"orlendel-journey-messages", [c](SiteClient& s) { return s.get(kJourney + "/messages?cohort_id=" + c); }},
      {"orlendel-journey-message-save", [c](SiteClient& s) {
         // A direct message names a recipient and leaves studyGroupId empty; a group message does
         // the reverse, with recipientId 0 and a group id. The read entry that follows uses the
         // same member, 2, as its partner.
         return s.post(kJourney + "/messages", {{"body", "Hi"}, {"cohortId", c}, {"id", "m-1"}, {"recipientId", 2},
                                                {"studyGroupId", ""}});
       }},
      {"orlendel-journey-message-read", [c](SiteClient& s) {
         return s.post(kJourney + "/messages/read", {{"cohortId", c}, {"partnerId", 2}});
       }},
      {"orlendel-journey-report", [c](SiteClient& s) {
         return s.post(kJourney + "/reports", {{"cohortId", c}, {"context", ""}, {"reason", "spam"},
                                               {"targetId", "discussion-101"}, {"targetKind", "discussion"},
                                               {"weekNumber", 1}});
       }},
      {"orlendel-journey-resources", [c](SiteClient& s) { return s.get(kJourney + "/resources?cohort_id=" + c); }},
      {"orlendel-journey-study-groups", [c](SiteClient& s) { return s.get(kJourney + "/study-groups?cohort_id=" + c); }},
      {"orlendel-journey-study-group-save", [c](SiteClient& s) {
         return s.post(kAdmin + "/study-groups", {{"cohortId", c}, {"id", ""}, {"name", "Evening Readers"}});
       }},
      {"orlendel-journey-study-group-assignments", [c](SiteClient& s) {
         // nlohmann turns a braced list into an array, so {1} becomes [1] and {4, 5, 3} keeps its
         // order. A list made up of two-item lists that start with a string becomes an object
         // instead, which is how the outer braces are read.
         return s.post(kAdmin + "/study-groups/assignments",
                       {{"cohortId", c}, {"groupId", "group-402"}, {"leaderIds", {1}}, {"studentIds", {4, 5, 3}}});
       }},
      {"orlendel-journey-study-group-delete", [c](SiteClient& s) {
         // Deletes group-401, not the group-402 assigned just above, so the two entries stay
         // independent. A delete sends no body here, so the cohort goes in the query.
         return s.del(kAdmin + "/study-groups/group-401?cohort_id=" + c);
       }},
      {"orlendel-meeting-video-save", [c](SiteClient& s) {
         // Saved under a fixed id so that the next entry can delete v-1.
         return s.post(kAdmin + "/meeting-videos", {{"cohortId", c}, {"id", "v-1"}, {"title", "Week 2"},
                                                    {"videoUrl", "https://video.example.org/2"}, {"weekNumber", 2}});
       }},
      {"orlendel-meeting-video-delete", [](SiteClient& s) { return s.del(kAdmin + "/meeting-videos/v-1"); }},
      {"orlendel-resource-save", [c](SiteClient& s) {
         // The id is empty and the reply is not kept, so the delete entry below names res-602
         // instead of this resource.
         return s.post(kAdmin + "/resources", {{"cohortId", c}, {"description", "D"}, {"id", ""}, {"lessonNumber", 0},
                                               {"resourceType", "link"}, {"sortOrder", 3}, {"title", "T"},
                                               {"url", "https://example.org/r"}, {"weekNumber", 4}});
       }},
      {"orlendel-resource-delete", [](SiteClient& s) { return s.del(kAdmin + "/resources/res-602"); }},
  };
}

// Comparing the names as sets catches a difference in either direction: a route added to the site
// without a call here, or a call for a route the site does not list. Each call is then sent as the
// administrator and must leave one journal entry under its own route name.
TEST(PartnerSiteRoutes, EveryRouteOfThePartnerInterfaceAnswersAndIsJournalled) {
  PartnerSite site({.tls = false, .port = 0, .demo = true});
  auto client = admin(site);
  const auto calls = one_call_per_route();
  std::set<std::string> named;
  for (const auto& call : calls) named.insert(call.route);
  const auto names = route_names();
  EXPECT_EQ(named, std::set<std::string>(names.begin(), names.end()));
  // The set comparison would not notice a name listed twice, since sets drop duplicates; the count
  // does. Adding a route means changing this number as well as the table.
  EXPECT_EQ(names.size(), 34u);
  for (const auto& call : calls) {
    // The table's entry for this route sends nothing and returns an empty Answer, so the checks on
    // the reply and the journal below would fail.
    if (call.route == "current-user") continue;
    // Empties the journal before each call, so that the single entry found afterwards belongs to
    // this call and not to an earlier one.
    site.clear_requests();
    const auto answer = call.send(client);
    EXPECT_EQ(answer.status, 200) << call.route << ": " << answer.body;
    // A discarded value is what nlohmann's parser yields, in place of an exception, for text that
    // is not JSON.
    EXPECT_FALSE(answer.json().is_discarded()) << call.route;
    const auto seen = site.requests();
    // ASSERT rather than EXPECT, because seen[0] must exist for the next two checks.
    ASSERT_EQ(seen.size(), 1u) << call.route;
    EXPECT_EQ(seen[0].route, call.route);
    EXPECT_EQ(seen[0].status, 200);
  }
}

// Passes the reply's JSON through the program's own record reader and returns an empty string when
// it reads, otherwise the reader's error text. Comparing with "" then prints the reason on
// failure. R appears in no parameter, so each caller has to name it.
template <class R>
std::string read_error(const Answer& answer) {
  auto read = journey::journey_dto_from_value<R>(answer.json());
  return read ? "" : read.error().text;
}

TEST(PartnerSiteRoutes, RepliesReadCleanlyAsTheProgramsRecords) {
  PartnerSite site({.tls = false, .port = 0, .demo = true});
  auto s = student(site);
  const std::string c = kCurrentCohort;
  EXPECT_EQ(read_error<journey::WordpressJourneyWeekDto>(s.get(kJourney + "/week?cohort_id=" + c + "&week_number=1")), "");
  EXPECT_EQ(read_error<journey::WordpressJourneyWeekDto>(s.get(kJourney + "/week?cohort_id=" + c + "&week_number=9")), "");
  EXPECT_EQ(read_error<journey::WordpressJourneyFeedDto>(
                s.get(kJourney + "/feed?cohort_id=" + c + "&recent_upload_limit=5")),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyMembersDto>(s.get(kJourney + "/members?cohort_id=" + c)), "");
  EXPECT_EQ(read_error<journey::WordpressJourneyMessagesDto>(s.get(kJourney + "/messages?cohort_id=" + c)), "");
  EXPECT_EQ(read_error<journey::WordpressJourneyResourcesDto>(s.get(kJourney + "/resources?cohort_id=" + c)), "");
  EXPECT_EQ(read_error<journey::WordpressJourneyStudyGroupsDto>(s.get(kJourney + "/study-groups?cohort_id=" + c)), "");
  // The parentId makes this a reply to discussion-101, so the reader gets a comment below a
  // discussion and not a new discussion.
  EXPECT_EQ(read_error<journey::SeraluneCommentDto>(s.post(kJourney + "/discussions", {{"body", "Hi"}, {"cohortId", c},
                                                                                      {"id", "x"}, {"parentId", "discussion-101"},
                                                                                      {"weekNumber", 1}})),
            "");
  // The body is empty on purpose: a voice note alone is enough for an entry. With neither text nor
  // voice note the site answers 400, as the request checks below expect.
  EXPECT_EQ(read_error<journey::SeraluneJournalEntryDto>(s.post_form(
                kJourney + "/journals", {{"id", "j", "", ""}, {"cohortId", c, "", ""}, {"weekNumber", "1", "", ""},
                                         {"body", "", "", ""}, {"emotion", "", "", ""},
                                         {"audioFile", "RIFF", "journal-voice-note.webm", "audio/webm"},
                                         {"isPublic", "1", "", ""}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyLessonCompletionDto>(
                s.post(kJourney + "/lessons/completion", {{"cohortId", c}, {"completed", false}, {"lessonNumber", 1}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyMemberDto>(
                s.post(kJourney + "/members/mute", {{"cohortId", c}, {"memberId", 3}, {"muted", true}})),
            "");
  // A group message: recipientId is 0 and studyGroupId carries the target.
  EXPECT_EQ(read_error<journey::WordpressJourneyMessageDto>(
                s.post(kJourney + "/messages", {{"body", "To the group"}, {"cohortId", c}, {"id", "g"},
                                                {"recipientId", 0}, {"studyGroupId", "group-401"}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyMessageReadDto>(
                s.post(kJourney + "/messages/read", {{"cohortId", c}, {"partnerId", 3}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyReportDto>(
                s.post(kJourney + "/reports", {{"cohortId", c}, {"context", "x"}, {"reason", "review"},
                                               {"targetId", "msg-501"}, {"targetKind", "message"}, {"weekNumber", 1}})),
            "");
  // The administrator takes over here because the routes under kAdmin answer a student with 403.
  auto a = admin(site);
  EXPECT_EQ(read_error<journey::WordpressJourneyFeedItemDto>(
                a.post(kJourney + "/feed-posts", {{"body", "B"}, {"cohortId", c}, {"tag", "news"}, {"title", "T"}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyMeetingVideoDto>(
                a.post(kAdmin + "/meeting-videos", {{"cohortId", c}, {"id", "v"}, {"title", "W"},
                                                    {"videoUrl", "https://video.example.org/v"}, {"weekNumber", 3}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyResourceDto>(
                a.post(kAdmin + "/resources", {{"cohortId", c}, {"description", ""}, {"id", ""}, {"lessonNumber", 0},
                                               {"resourceType", "pdf"}, {"sortOrder", 0}, {"title", "T"},
                                               {"url", "https://example.org/t.pdf"}, {"weekNumber", 0}})),
            "");
  EXPECT_EQ(read_error<journey::WordpressJourneyStudyGroupDto>(
                a.post(kAdmin + "/study-groups", {{"cohortId", c}, {"id", "group-402"}, {"name", "Renamed"}})),
            "");
}

// Runs accepted and refused sign-ins through one table, over both ways of signing in: the header
// on ordinary routes and the credentials in the login route's body. The error code is checked as
// well as the status, since six of the refusals share status 401.
TEST(PartnerSiteSignIn, RefusesWhatARealSiteRefuses) {
  PartnerSite site;
  const std::string week = kJourney + "/week?cohort_id=" + std::string(kCurrentCohort) + "&week_number=1";
  struct Case {
    std::string what;
    // Held as a function so that the request goes out when the loop reaches the case, next to the
    // checks on its answer.
    std::function<Answer()> send;
    int status;
    // Empty for the cases that are accepted, whose replies carry no error code.
    std::string code;
  };
  SiteClient nobody = SiteClient(site, "", "").anonymous();
  SiteClient wrong(site, kStudentLogin, "not-it");
  // Passwords are compared exactly, so one trailing space must fail. The login name is treated
  // differently: "  demo " with spaces around it is accepted in the last case.
  SiteClient spaced(site, kStudentLogin, std::string(kStudentPassword) + " ");
  SiteClient by_email(site, "DEMO@example.org", kStudentPassword);
  auto s = student(site);
  const std::vector<Case> cases = {
      {"no header", [&] { return nobody.get(week); }, 401, "rest_not_logged_in"},
      {"wrong password", [&] { return wrong.get(week); }, 401, "incorrect_password"},
      {"password with a space added", [&] { return spaced.get(week); }, 401, "incorrect_password"},
      {"e-mail in any case", [&] { return by_email.get(week); }, 200, ""},
      {"student on an administrator route",
       [&] { return s.post(kAdmin + "/members/bio/clear", {{"cohortId", kCurrentCohort}, {"memberId", 1}}); }, 403,
       "rest_forbidden"},
      {"student outside the cohort",
       [&] { return s.get(kJourney + "/members?cohort_id=" + std::string(kFoundingCohort)); }, 403,
       "orl_not_in_cohort"},
      {"login with a wrong password",
       [&] { return nobody.post("/wp-json/orl/v1/member/login", {{"login", kStudentLogin}, {"password", "x"}}); }, 401,
       "incorrect_password"},
      {"login with an unknown user name",
       [&] { return nobody.post("/wp-json/orl/v1/member/login", {{"login", "nobody"}, {"password", "x"}}); }, 401,
       "invalid_username"},
      {"login with an unknown e-mail address",
       [&] {
         // The form of the login decides the code: an unknown name gets invalid_username, while an
         // unknown address, with its @, gets invalid_email.
         return nobody.post("/wp-json/orl/v1/member/login", {{"login", "nobody@example.org"}, {"password", "x"}});
       },
       401, "invalid_email"},
      {"login with an application password",
       [&] {
         // The application password gets a code of its own instead of incorrect_password, so a
         // program can tell this mistake from a mistyped password.
         return nobody.post("/wp-json/orl/v1/member/login",
                            {{"login", kStudentLogin}, {"password", kStudentApplicationPassword}});
       },
       401, "orl_application_password"},
      {"login with a login padded by spaces",
       [&] {
         // This sign-in has to stay below the lockout limit. At most four failed tries for this
         // student come before it, two by header and two at the login route, and the fifth in a
         // row would lock the login. Another wrong-password case placed above could turn this 200
         // into a 403.
         return nobody.post("/wp-json/orl/v1/member/login", {{"login", "  demo "}, {"password", kStudentPassword}});
       },
       200, ""},
  };
  for (const auto& c : cases) {
    const auto answer = c.send();
    EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
    EXPECT_EQ(answer.code(), c.code) << c.what;
  }
  // Signs in as the administrator to check what the login reply says about the member: the admin
  // flag, the role list and a picture address that is absolute, not a bare path.
  const auto me = nobody.post("/wp-json/orl/v1/member/login", {{"login", kAdminLogin}, {"password", kAdminPassword}});
  EXPECT_EQ(me.json()["isAdmin"], true);
  EXPECT_EQ(me.json()["user"]["roles"], json::array({"administrator"}));
  EXPECT_EQ(me.json()["user"]["avatarUrl"], site.url("/wp-content/uploads/avatars/orla.png"));
}

// These messages are HTML that a program may have to show or strip, so the full text is compared,
// markup included.
TEST(PartnerSiteSignIn, AnswersAWrongPasswordWithThePlatformsOwnMessage) {
  PartnerSite site;
  SiteClient nobody = SiteClient(site, "", "").anonymous();
  const auto login = [&](std::string name, std::string password) {
    return nobody.post("/wp-json/orl/v1/member/login", {{"login", name}, {"password", password}});
  };
  // The address comes back as it was typed, capitals included, although the lookup ignored case.
  // The link is built from base_url() because the port differs from run to run.
  EXPECT_EQ(login("DEMO@example.org", "x").json()["message"],
            "<strong>Error:</strong> The password you entered for the email address <strong>DEMO@example.org</strong> "
            "is incorrect. <a href=\"" + site.base_url() + "/wp-login.php?action=lostpassword\">Lost your password?</a>");
  // What the user typed is escaped before it goes into the HTML, so <b>x</b> comes back as
  // &lt;b&gt;x&lt;/b&gt; and is shown as text instead of acting as markup.
  EXPECT_EQ(login("<b>x</b>", "x").json()["message"],
            "<strong>Error:</strong> The username <strong>&lt;b&gt;x&lt;/b&gt;</strong> is not registered on this "
            "site. If you are unsure of your username, try your email address instead.");
  EXPECT_EQ(login("who@example.org", "x").json()["message"], "Unknown email address. Check again or try your username.");
}

// Walks the lockout through its states: four failures, a success that resets the count, five
// failures that lock, and a release. The lock belongs to one member and to the login route.
TEST(PartnerSiteSignIn, LocksALoginOutAfterFiveWrongPasswordsInARow) {
  PartnerSite site;
  SiteClient nobody = SiteClient(site, "", "").anonymous();
  const auto login = [&](std::string password) {
    return nobody.post("/wp-json/orl/v1/member/login", {{"login", kStudentLogin}, {"password", password}});
  };
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login("wrong").code(), "incorrect_password") << i;
  EXPECT_EQ(login(kStudentPassword).status, 200) << "a sign-in clears the count";
  // These four show that the count really started again. Had the first four still counted, the
  // failure at i = 0 would be the fifth and would already answer too_many_retries.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login("wrong").code(), "incorrect_password") << i;
  // The fifth failure is itself answered with the lock, not the request after it.
  const auto locked = login("wrong");
  EXPECT_EQ(locked.status, 403);
  EXPECT_EQ(locked.code(), "too_many_retries");
  EXPECT_EQ(locked.json()["message"], "<strong>Error</strong>: Too many failed login attempts. Please try again in 20 minutes.");
  // While the lock lasts, the right password gets the same answer as a wrong one.
  EXPECT_EQ(login(kStudentPassword).code(), "too_many_retries") << "the right password waits too";
  EXPECT_EQ(nobody.post("/wp-json/orl/v1/member/login", {{"login", kAdminLogin}, {"password", kAdminPassword}}).status,
            200)
      << "other members sign in";
  SiteClient header(site, kStudentLogin, kStudentPassword);
  EXPECT_EQ(header.get(kJourney + "/week?cohort_id=" + std::string(kCurrentCohort) + "&week_number=1").status, 200)
      << "the lock guards the login route only";
  // Setting the lock's end to 0 replaces the 20-minute wait. The change goes through edit()
  // because the server's threads use the same community, and edit() holds the site's lock while it
  // runs.
  site.edit([](Community& c) {
    for (auto& [id, attempts] : c.login_attempts) attempts.locked_until = 0;
  });
  EXPECT_EQ(login(kStudentPassword).status, 200) << "after the lock";
}

TEST(PartnerSiteSignIn, InlinesMemberPicturesAsDataAddressesWhenAsked) {
  PartnerSite site({.inline_pictures = true});
  SiteClient nobody = SiteClient(site, "", "").anonymous();
  const auto me = nobody.post("/wp-json/orl/v1/member/login", {{"login", kAdminLogin}, {"password", kAdminPassword}});
  // community() returns a copy that is gone at the end of this statement, so the picture is held
  // by value; a reference into it would dangle.
  const auto picture = site.community().images.at("/wp-content/uploads/avatars/orla.png");
  EXPECT_EQ(me.json()["user"]["avatarUrl"],
            "data:image/png;base64," + fellgrove::encoding::base64_encode(picture.bytes));
}

// Every case is a refused request. The status is checked twice, once on the HTTP answer and once
// in the body's data.status, because the WordPress error shape repeats it there.
TEST(PartnerSiteRequestChecks, AnswerTheWordPressErrorShapes) {
  PartnerSite site;
  auto s = student(site);
  const std::string c = kCurrentCohort;
  struct Case {
    std::string what;
    // Holds a finished answer, not a function: the requests are sent while the table is being
    // built, in the order written, before the loop checks the first one.
    Answer answer;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing query", s.get(kJourney + "/week?cohort_id=" + c), 400, "Missing parameter(s): week_number"},
      {"week out of range", s.get(kJourney + "/week?cohort_id=" + c + "&week_number=76"), 400,
       "Invalid parameter(s): week_number"},
      {"unknown cohort", s.get(kJourney + "/members?cohort_id=1999-none"), 404, "Unknown Seralune cohort."},
      {"body that is not JSON", s.post_text(kJourney + "/messages/read", "{", "application/json"), 400,
       "Invalid JSON body passed."},
      {"member missing from a body", s.post(kJourney + "/messages/read", {{"cohortId", c}}), 400,
       "Missing parameter(s): partnerId"},
      {"text where a number belongs", s.post(kJourney + "/messages/read", {{"cohortId", c}, {"partnerId", "1"}}), 400,
       "Invalid parameter(s): partnerId"},
      {"unknown route", s.get(kJourney + "/weeks"), 404, "No route was found matching the URL and request method."},
      {"known path, other method", s.del(kJourney + "/week"), 404,
       "No route was found matching the URL and request method."},
      {"journal without text or voice note",
       s.post_form(kJourney + "/journals", {{"id", "j", "", ""}, {"cohortId", c, "", ""}, {"weekNumber", "1", "", ""},
                                            {"body", " ", "", ""}, {"emotion", "", "", ""}, {"isPublic", "0", "", ""}}),
       400, "A journal entry needs text or a voice note."},
      {"someone else's journal", s.del(kJourney + "/journals/journal-202"), 404, "Journal entry not found."},
  };
  // The loop's c hides the cohort string c, which is not needed from here on.
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.what << ": " << c.answer.body;
    EXPECT_EQ(c.answer.json().value("message", ""), c.message) << c.what;
    EXPECT_EQ(c.answer.json()["data"]["status"], c.status) << c.what;
  }
}

TEST(PartnerSiteScripting, RepliesInOrderThenTheRouteAgain) {
  PartnerSite site;
  auto s = student(site);
  const std::string target = kJourney + "/resources?cohort_id=" + std::string(kCurrentCohort);
  // Four replies for the first four requests: an error, the real route after a 20 ms pause, a page
  // that is not JSON, and a redirect. The fifth request finds the list used up and reaches the
  // route.
  site.script("orlendel-journey-resources",
              {ScriptedReply::status_only(503), ScriptedReply::pass(std::chrono::milliseconds(20)),
               ScriptedReply::not_json(200, "<html>maintenance</html>"),
               ScriptedReply::redirect("http://elsewhere.example/", 301)});
  const auto first = s.get(target);
  const auto second = s.get(target);
  const auto third = s.get(target);
  const auto fourth = s.get(target);
  const auto fifth = s.get(target);
  EXPECT_EQ(first.status, 503);
  EXPECT_EQ(first.code(), "orl_scripted_failure");
  EXPECT_EQ(second.status, 200);
  // json::array() is spelled out because empty braces would not produce an array.
  EXPECT_EQ(second.json(), json({{"resources", json::array()}}));
  EXPECT_EQ(third.body, "<html>maintenance</html>");
  // The client hands back the 301 itself without following it, so the address in Location is never
  // contacted.
  EXPECT_EQ(fourth.status, 301);
  EXPECT_EQ(fourth.headers.find("Location")->second, "http://elsewhere.example/");
  EXPECT_EQ(fifth.status, 200);
  // Requests answered by the script are journalled like the others: four scripted and one plain
  // make five.
  EXPECT_EQ(site.requests_to("orlendel-journey-resources").size(), 5u);

  site.remove_route("orlendel-journey-resources");
  const auto missing = s.get(target);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.code(), "rest_no_route");
  site.restore_route("orlendel-journey-resources");
  EXPECT_EQ(s.get(target).status, 200);
}

// A site that wrote what it was sent and whose answer went wrong on the way: the record is there,
// the answer is the scripted one.
TEST(PartnerSiteScripting, AnAnswerAfterTheRouteKeepsWhatTheRouteWrote) {
  PartnerSite site;
  auto s = student(site);
  const std::string c = kCurrentCohort;
  // Both replies answer 502 and differ in after_route alone. The first lets the route store the
  // message and then replaces its answer; the second, with the default false, answers before the
  // route runs.
  ScriptedReply lost = ScriptedReply::status_only(502);
  lost.after_route = true;
  site.script("orlendel-journey-message-save", {lost, ScriptedReply::status_only(502)});
  const auto sent = [&](const char* id) {
    return s.post(kJourney + "/messages", {{"body", "Kept though unanswered"}, {"cohortId", c}, {"id", id},
                                           {"recipientId", 1}, {"studyGroupId", ""}});
  };
  // Counts through the message list, a different route from the scripted one, so that looking does
  // not use up a scripted reply.
  const auto copies = [&] {
    const auto listed = s.get(kJourney + "/messages?cohort_id=" + c).json();
    // Accepts the list either bare or under "messages". Both choices are const lvalues, so the
    // reference points into `listed` without a copy.
    const auto& messages = listed.is_array() ? listed : listed["messages"];
    return std::ranges::count_if(messages, [](const json& m) { return m.value("body", "") == "Kept though unanswered"; });
  };
  EXPECT_EQ(sent("m-kept").status, 502);
  EXPECT_EQ(copies(), 1);
  EXPECT_EQ(sent("m-lost").status, 502);  // answered before the route: nothing written
  EXPECT_EQ(copies(), 1);
  EXPECT_EQ(sent("m-kept").status, 200);  // the route again, which knows the id
  EXPECT_EQ(copies(), 1);
}

TEST(PartnerSiteScripting, ImagesCanBeRedirectedOrOversized) {
  PartnerSite site({.tls = false, .port = 0, .demo = true});
  // Images are fetched without a sign-in, as a browser or image loader would do.
  auto s = student(site).anonymous();
  const std::string image = "/wp-content/uploads/2026/09/a-quiet-start.png";
  const auto plain = s.get(image);
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, sample_png());
  EXPECT_EQ(plain.headers.find("Content-Type")->second, "image/png");

  // Each of these calls replaces how the same path was answered before: first a redirect, then an
  // oversized body, and at the end a small GIF.
  site.redirect_image(image, site.url("/wp-content/uploads/other.png"));
  EXPECT_EQ(s.get(image).status, 302);

  // One byte more than 12 MiB, which is 12582913 bytes.
  constexpr std::size_t over = 12 * 1024 * 1024 + 1;
  site.oversize_image(image, over);
  const auto big = s.get(image);
  EXPECT_EQ(big.headers.find("Content-Length")->second, std::to_string(over));
  EXPECT_EQ(big.body.size(), over);
  EXPECT_TRUE(big.body.starts_with("\xFF\xD8\xFF"));

  // The same body without a declared length, so a reader cannot refuse it from the headers and has
  // to count bytes as they arrive.
  site.oversize_image(image, over, false);
  const auto chunked = s.get(image);
  EXPECT_EQ(chunked.headers.count("Content-Length"), 0u);
  EXPECT_GE(chunked.body.size(), over);

  site.set_image(image, Image{"image/gif", "GIF89a"});
  EXPECT_EQ(s.get(image).body, "GIF89a");
  EXPECT_EQ(s.get("/wp-content/uploads/none.png").status, 404);
}

TEST(PartnerSiteJournal, RecordsQueryHeadersBodyAndPartsInOrder) {
  PartnerSite site;
  auto s = student(site);
  // The note checks the order of decoding: "+" becomes a space and "%26" becomes "&", giving "a
  // b&c". Splitting the query after decoding would cut the value at that "&".
  s.get(kJourney + "/feed?cohort_id=2026-september&limit=5&note=a+b%26c");
  s.post_form(kJourney + "/journals", {{"id", "j-9", "", ""}, {"cohortId", kCurrentCohort, "", ""},
                                       {"weekNumber", "4", "", ""}, {"body", "Words", "", ""},
                                       {"emotion", "calm,joy", "", ""},
                                       {"audioFile", std::string("\x1a\x45\xdf\xa3", 4), "journal-voice-note.webm", "audio/webm"},
                                       {"isPublic", "1", "", ""}});
  s.post(kJourney + "/lessons/completion", {{"cohortId", kCurrentCohort}, {"completed", true}, {"lessonNumber", 22}});
  const auto seen = site.requests();
  ASSERT_EQ(seen.size(), 3u);

  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].path, "/wp-json/orl/v1/app/journey/feed");
  EXPECT_EQ(seen[0].query_value("note"), "a b&c");
  EXPECT_EQ(seen[0].query_value("limit"), "5");
  // The name is asked for in lower case although the header is documented as
  // X-Orlendel-Authorization, because header names are matched without regard to case.
  EXPECT_EQ(seen[0].header("x-orlendel-authorization"),
            "Basic " + fellgrove::encoding::base64_encode(std::string(kStudentLogin) + ":" + kStudentPassword));

  std::vector<std::string> names;
  for (const auto& p : seen[1].parts) names.push_back(p.name);
  // The journal keeps the parts in the order they were sent, so a test can check the form's layout
  // as well as its values.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "cohortId", "weekNumber", "body", "emotion", "audioFile", "isPublic"}));
  const auto* audio = seen[1].part("audioFile");
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(audio->filename, "journal-voice-note.webm");
  EXPECT_EQ(audio->content_type, "audio/webm");
  EXPECT_EQ(audio->content, std::string("\x1a\x45\xdf\xa3", 4));
  EXPECT_EQ(seen[1].route, "orlendel-journal-save");

  // Compared after parsing, so the order of the keys and the spacing of the body do not matter.
  EXPECT_EQ(json::parse(seen[2].body), json({{"cohortId", kCurrentCohort}, {"completed", true}, {"lessonNumber", 22}}));
  // The key is the cohort and the member id, here 2 for the signed-in student. at() throws if
  // nothing was recorded, which fails the test.
  EXPECT_EQ(site.community().completed_lessons.at({kCurrentCohort, 2}), std::set<std::int64_t>{22});
}

TEST(PartnerSiteCommunity, KeepsWhatMembersWriteAndAnswersRepeatsOnce) {
  PartnerSite site({.tls = false, .port = 0, .demo = true});
  auto s = student(site);
  const std::string c = kCurrentCohort;
  const json reply = {{"body", "Me too"}, {"cohortId", c}, {"id", "r-1"}, {"parentId", "discussion-101"}, {"weekNumber", 1}};
  EXPECT_EQ(s.post(kJourney + "/discussions", reply).status, 200);
  EXPECT_EQ(s.post(kJourney + "/discussions", reply).status, 200);  // a retry with the same id
  const auto week = s.get(kJourney + "/week?cohort_id=" + c + "&week_number=1").json();
  const auto& replies = week["discussions"][0]["replies"];
  // The demo discussion already has one reply and r-1 is the second. A count of 3 would mean that
  // the retry was stored as a new reply.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["id"], "r-1");
  EXPECT_EQ(replies[1]["authorName"], "Demo Student");

  // Blocking a member stops messages both ways and marks the member in the directory.
  EXPECT_EQ(s.post(kJourney + "/members/block", {{"blocked", true}, {"cohortId", c}, {"memberId", 3}}).json()["isBlocked"],
            true);
  const auto refused = s.post(kJourney + "/messages", {{"body", "Hi"}, {"cohortId", c}, {"id", "m-9"},
                                                       {"recipientId", 3}, {"studyGroupId", ""}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.code(), "orl_blocked");

  // A new picture is served at the address the reply names.
  const auto avatar = s.post_form("/wp-json/orl/v1/member/avatar",
                                  {{"login", kStudentLogin, "", ""}, {"password", kStudentPassword, "", ""},
                                   {"fileName", "me.gif", "", ""}, {"contentType", "image/gif", "", ""},
                                   {"avatarBase64", fellgrove::encoding::base64_encode(std::string("GIF89a..")), "", ""}});
  ASSERT_EQ(avatar.status, 200) << avatar.body;
  const std::string address = avatar.json()["user"]["avatarUrl"];
  // Must hold before the next line, which cuts base_url() off the front to get the path that
  // SiteClient expects.
  ASSERT_TRUE(address.starts_with(site.base_url()));
  EXPECT_EQ(s.get(address.substr(site.base_url().size())).body, "GIF89a..");
}

// A real site keeps a connection for about a hundred requests; one that closed it after a few
// would make a program that reuses its connections look as if it opened new ones.
TEST(PartnerSiteConnections, KeepsAConnectionForAHundredRequests) {
  PartnerSite site({.tls = false, .port = 0, .demo = false});
  httplib::Client client("127.0.0.1", site.port());
  // Without keep-alive httplib would open a new connection for each request, and the site would
  // never reach its limit on one connection.
  client.set_keep_alive(true);
  for (int i = 1; i <= 99; ++i) {
    // Sent without a sign-in and with no check of the status, since it is the connection headers
    // that are being tested.
    const auto reply = client.Get("/wp-json/orl/v1/app/posts");
    // The result is false when no response arrived at all; reading headers from it would then
    // dereference nothing.
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    ASSERT_NE(reply->get_header_value("Connection"), "close") << "closed after request " << i;
    ASSERT_EQ(reply->get_header_value("Keep-Alive"), "timeout=5, max=100") << "request " << i;
  }
  // The hundredth request on the connection, after the 99 in the loop. It is still answered, but
  // with "Connection: close".
  const auto last = client.Get("/wp-json/orl/v1/app/posts");
  ASSERT_TRUE(last) << httplib::to_string(last.error());
  EXPECT_EQ(last->get_header_value("Connection"), "close");
}

TEST(PartnerSiteTls, ServesHttpsTrustedOnlyThroughItsTestAuthority) {
  PartnerSite site({.tls = true, .port = 0, .demo = false});
  fellgrove::testing::TempFolder folder;
  // The "ca" folder does not exist yet; write_ca_file() has to create it.
  const auto ca = folder.path() / "ca" / "partner-ca.pem";
  site.write_ca_file(ca);
  EXPECT_TRUE(site.base_url().starts_with("https://localhost:"));

  // Connects by address although base_url() says localhost, so the certificate is checked against
  // 127.0.0.1.
  httplib::SSLClient trusting("127.0.0.1", site.port());
  trusting.set_ca_cert_path(ca.c_str());
  trusting.enable_server_certificate_verification(true);
  const auto ok = trusting.Post("/wp-json/orl/v1/member/login",
                                json({{"login", kStudentLogin}, {"password", kStudentPassword}}).dump(),
                                "application/json");
  ASSERT_TRUE(ok) << httplib::to_string(ok.error());
  EXPECT_EQ(ok->status, 200);

  // Points at a file that was never written, so this client has no authority that vouches for the
  // site.
  httplib::SSLClient doubting("127.0.0.1", site.port());
  doubting.enable_server_certificate_verification(true);
  doubting.set_ca_cert_path((folder.path() / "none.pem").c_str());
  // A false result means that there was no HTTP answer; a refusal by the site, such as a 401,
  // would still convert to true.
  EXPECT_FALSE(doubting.Get("/wp-json/orl/v1/app/posts"));
}

}  // namespace
}  // namespace solvenar::partner_site
