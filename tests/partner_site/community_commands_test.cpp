// The twenty journey community commands through the dispatcher's road against the stand-in
// partner site: the bytes each sends and what it answers, the site's own role and cohort
// refusals reaching the member, the checks that run before anything is sent, the id that a
// retried request keeps, the local comment mirror, and which commands turn a missing plug-in
// route into the update message.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>
#include <string>
#include <vector>

#include "journey_command_fixture.hpp"
#include "security/cloud_credentials.hpp"
#include "storage/protected_payload.hpp"

namespace solvenar::partner_site::testing {
namespace {

using nlohmann::json;

const std::string kCohortText = kCurrentCohort;

// The whole text must match: lower-case hex only, a third group that starts with 4 for the
// version, and a fourth that starts with 8, 9, a or b for the variant.
// "0b6f1c2e-8d4a-4f3b-9a7c-2e5d6f7a8b9c" fits; upper case or braces around it would not. The
// pattern is static so that it is compiled once.
bool is_uuid_v4(const std::string& text) {
  static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_match(text, form);
}

// The local copy's element id is a fixed prefix and the partner's own comment id, so
// "discussion-101" is looked up as "ORL-JOURNEY-COMMENT-discussion-101".
std::string comment_element(const std::string& id) { return "ORL-JOURNEY-COMMENT-" + id; }

// Adds short readers over what the base fixture holds: the local store, the log and the requests
// the site has recorded. The tests run a command through ok, error or with_session and then use
// these to compare what was sent, stored and logged.
class CommunityCommandTest : public JourneyCommandTest {
 protected:
  // The lookup answers on two levels: the outer one tells whether the read worked, the inner one
  // whether the element exists. A failed read fails the test here, so that a check for a missing
  // copy cannot pass just because the store could not be read.
  bool mirrored(const std::string& id) {
    auto element = storage->get_element(comment_element(id), "ORLJourneyComment");
    EXPECT_TRUE(element.has_value());
    return element && element->has_value();
  }
  // Needs at least one line in the log, since back() on an empty snapshot is undefined. It is to
  // be called right after the command in question, before another one logs.
  std::string last_log_line() { return log->snapshot().back().message; }
  // The index counts the requests recorded for this route from the first one, and requests that
  // the site refused count too. A test that was first turned away as a student therefore finds the
  // administrator's body at index 1.
  std::string body_of(std::string_view route, std::size_t index = 0) {
    const auto sent = site.requests_to(route);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string. The next line then gives an empty text instead of reading
    // past the end.
    EXPECT_GT(sent.size(), index) << route;
    return sent.size() > index ? sent[index].body : "";
  }
};

// With start position 0, rfind can only match at the very beginning and does not search the rest.
// Log lines are compared this way because they end in a duration that differs from run to run.
bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// ---- discussion comments and their mirror -----------------------------------------------------

TEST_F(CommunityCommandTest, CommentsAreSentFirstThenMirroredAndADeletedPostTakesItsDirectReplies) {
  // Loading the week also fills the local mirror, which the deletion checks further down rely on:
  // discussion-101 is never added by hand here.
  ok("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}});  // 101 <- 102 <- 103
  // The blanks around the body are there on purpose: the site must receive them unchanged, while
  // the local copy is stored without them.
  const json added = ok("add_seralune_comment", {{"cohortId", kCurrentCohort}, {"weekNumber", 1},
                                                 {"body", " Me too "}, {"parentId", "discussion-101"}});
  const auto sent = site.requests_to("orlendel-discussion-save");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/wp-json/orl/v1/app/journey/discussions");
  // The id is read out of the request because the client makes it before sending. It is new in
  // each run, so the expected body below has to be put together around it.
  const std::string id = json::parse(sent[0].body)["id"];
  EXPECT_TRUE(is_uuid_v4(id)) << id;
  // The keys stand in alphabetical order because nlohmann::json keeps object members sorted by
  // name. A new field in the request has to be inserted here at its sorted place.
  EXPECT_EQ(sent[0].body, R"({"body":" Me too ","cohortId":"2026-september","id":")" + id +
                              R"(","parentId":"discussion-101","weekNumber":1})");
  EXPECT_EQ(added["id"], id);
  EXPECT_EQ(added["body"], " Me too ");  // the partner's record, as it answered
  EXPECT_EQ(added["authorName"], "Demo Student");
  // The mirror is checked by its stored attributes, apart from the command's answer: the answer
  // carries " Me too " from the site, the stored Body is "Me too".
  const json attributes = attributes_of(*stored(comment_element(id), "ORLJourneyComment"));
  EXPECT_EQ(attributes["ParentID"], "discussion-101");
  EXPECT_EQ(attributes["Body"], "Me too");
  EXPECT_TRUE(starts_with(last_log_line(), "Save authenticated Seralune week 1 discussion completed in "));

  // White space around the comment id is dropped before it becomes part of the path; otherwise the
  // target below would contain encoded blanks.
  const json updated = ok("update_seralune_comment", {{"commentId", " " + id + " "}, {"body", "Edited"}});
  const auto update = site.requests_to("orlendel-discussion-update").at(0);
  EXPECT_EQ(update.method, "POST");
  EXPECT_EQ(update.target, "/wp-json/orl/v1/app/journey/discussions/" + id);
  EXPECT_EQ(update.body, R"({"body":"Edited"})");
  EXPECT_EQ(updated["body"], "Edited");
  // The element is read again from the store, which shows that an update rewrites the existing
  // copy under the same element id.
  EXPECT_EQ(attributes_of(*stored(comment_element(id), "ORLJourneyComment"))["Body"], "Edited");
  // The log rejoins words with single blanks and redacts the id, which reads like a token.
  EXPECT_TRUE(starts_with(last_log_line(), "Update authenticated Seralune discussion post [redacted-token] completed in "))
      << last_log_line();

  // A member cannot delete another member's post: the site refuses and the local copy stays.
  const std::string refused = error("delete_seralune_comment", {{"commentId", "discussion-101"}});
  // Only the start is compared, since the rest of the message holds the site's answer. The status
  // and the site's own sentence are looked for separately below.
  EXPECT_TRUE(starts_with(refused, "Internal error: Orlendel WordPress request 'wordpress/orlendel-discussion-delete' "
                                   "failed: "))
      << refused;
  EXPECT_NE(refused.find("HTTP 403"), std::string::npos) << refused;
  EXPECT_NE(refused.find("Only the author or an administrator can delete this post."), std::string::npos);
  // The local copy goes only after the site has confirmed the deletion. If it were removed first,
  // a refused deletion would leave the member without a post that still exists on the site.
  EXPECT_TRUE(mirrored("discussion-101"));

  // The administrator may: the post and its two direct replies go; the reply's reply stays.
  save_partner_sign_in(kAdminLogin, kAdminPassword);
  // The raw body is compared because a successful deletion answers with the JSON text null and has
  // no record to return.
  EXPECT_EQ(with_session("delete_seralune_comment", {{"commentId", " discussion-101 "}}).body, "null");
  // back() is needed here: the student's refused attempt on the same post was recorded first.
  const auto deleted = site.requests_to("orlendel-discussion-delete").back();
  EXPECT_EQ(deleted.method, "DELETE");
  EXPECT_EQ(deleted.target, "/wp-json/orl/v1/app/journey/discussions/discussion-101");
  EXPECT_TRUE(deleted.body.empty());
  EXPECT_FALSE(mirrored("discussion-101"));
  EXPECT_FALSE(mirrored("discussion-102"));
  // This is the reply added at the start of the test, whose parent is discussion-101, so it goes
  // together with discussion-102.
  EXPECT_FALSE(mirrored(id));
  // Its parent is discussion-102 and not the deleted post. The mirror removes one level of replies
  // and does not walk further down the thread.
  EXPECT_TRUE(mirrored("discussion-103"));
  EXPECT_TRUE(starts_with(last_log_line(), "Delete authenticated Seralune discussion post completed in "));

  // A post with no local copy: the partner's answer decides, nothing local is missed.
  EXPECT_EQ(with_session("delete_seralune_comment", {{"commentId", "discussion-104"}}).body, "null");
}

// Tells apart two successful statuses: 204 with no body confirms the deletion, while 200 with a
// body that is not JSON is an error and must leave the local copy alone.
TEST_F(CommunityCommandTest, ADeletionConfirmedWithoutContentSucceedsAndOneThatIsNotJsonFails) {
  ok("load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}});
  // Scripted replies are used up in order, one for each request, so the first deletion below gets
  // the 204 and the second gets the HTML.
  site.script("orlendel-discussion-delete", {ScriptedReply::json(204, ""), ScriptedReply::not_json(200, "<p>gone</p>")});
  EXPECT_EQ(with_session("delete_seralune_comment", {{"commentId", "discussion-102"}}).body, "null");
  EXPECT_FALSE(mirrored("discussion-102"));
  EXPECT_FALSE(mirrored("discussion-103"));  // a direct reply of 102
  const std::string refused = error("delete_seralune_comment", {{"commentId", "discussion-101"}});
  EXPECT_TRUE(starts_with(refused, "Internal error: Orlendel WordPress request 'wordpress/orlendel-discussion-delete' "
                                   "failed: Internal error: Failed to parse JSON response from "))
      << refused;
  EXPECT_TRUE(mirrored("discussion-101"));
  // Two commands, two requests: an answer that cannot be parsed does not lead to a second DELETE.
  EXPECT_EQ(site.requests_to("orlendel-discussion-delete").size(), 2u);  // no retry
}

TEST_F(CommunityCommandTest, AReplyToAFeedPostIsFiledUnderItsCohort) {
  // Week 0 is accepted here because the parent is a feed post. The reply belongs to that post and
  // not to a week's discussion.
  const json reply = ok("add_seralune_comment", {{"cohortId", kCurrentCohort}, {"weekNumber", 0},
                                                 {"body", "Thank you"}, {"parentId", "admin-post-301"}});
  const auto element = stored(comment_element(reply["id"]), "ORLJourneyComment");
  ASSERT_TRUE(element.has_value());
  // The origin is the feed post itself and the category marks the element as a feed reply, which
  // keeps it apart from the replies in a week's discussion.
  EXPECT_EQ(element->element_origin, "admin-post-301");
  EXPECT_EQ(json::parse(*element->element_meta_data)["category"], "SeraluneFeedReply");
}

// The mirror's rules are applied before the request goes out. If they were applied only
// afterwards, the site could hold a comment that the local store then refuses to keep.
TEST_F(CommunityCommandTest, WhatTheCommentMirrorWouldRefuseIsRefusedBeforeSending) {
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  // Starts from arguments that would pass and replaces just the named ones, so each case shows
  // which value causes its message. update() overwrites keys that are already there.
  const auto add = [](json overrides) {
    json args = {{"cohortId", kCurrentCohort}, {"weekNumber", 2}, {"body", "Hello"}, {"parentId", ""}};
    args.update(overrides);
    return args;
  };
  // The cases also fix which message belongs to which situation. An unknown cohort is reported as
  // a missing week for a discussion, but as a missing cohort when the comment answers a feed post
  // in week 0. Blank text and text of 5001 letters are both refused, though with different
  // messages.
  const Case cases[] = {
      {"add_seralune_comment", add({{"body", " \n "}}), "Validation error: Seralune discussion cannot be empty"},
      {"add_seralune_comment", add({{"body", std::string(5001, 'x')}}),
       "Validation error: Seralune discussion cannot exceed 5000 characters"},
      {"add_seralune_comment", add({{"weekNumber", 76}}),
       "Storage error: Seralune week '76' for cohort '2026-september' not found"},
      {"add_seralune_comment", add({{"cohortId", "elsewhere"}}),
       "Storage error: Seralune week '2' for cohort 'elsewhere' not found"},
      {"add_seralune_comment", add({{"weekNumber", 0}, {"parentId", "admin-post-301"}, {"cohortId", "elsewhere"}}),
       "Storage error: Seralune cohort 'elsewhere' not found"},
      {"add_seralune_comment", add({{"parentId", std::string(129, 'p')}}),
       "Validation error: Orlendel discussion reply parent returned an invalid identifier"},
      {"update_seralune_comment", {{"commentId", "discussion-104"}, {"body", ""}},
       "Validation error: Seralune discussion cannot be empty"},
      {"update_seralune_comment", {{"commentId", "  "}, {"body", "x"}},
       "Validation error: Orlendel discussion returned an invalid identifier"},
      {"delete_seralune_comment", {{"commentId", std::string(129, 'd')}},
       "Validation error: Orlendel discussion post returned an invalid identifier"},
      {"delete_seralune_comment", {{"commentId", " "}},
       "Validation error: Orlendel discussion post returned an invalid identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(error(c.command, c.args), c.error);
  }
  // Checked once after the loop, which covers every case above: a single request from any of them
  // would show up here.
  EXPECT_TRUE(site.requests().empty());
  // 5,000 characters inside white space pass.
  ok("add_seralune_comment", add({{"body", "  " + std::string(5000, 'x') + "\n"}}));
}

// A repeat after a failed answer must carry the same id, so that the site can recognise a message
// or comment it has already stored. A new call by the member is a new text and must not reuse the
// id.
TEST_F(CommunityCommandTest, ARetriedRequestSendsTheSameNewIdAndEachCallMakesItsOwn) {
  for (const char* route : {"orlendel-journey-message-save", "orlendel-discussion-save"}) {
    // The first request gets 503 without reaching the site's handler, and pass() lets the second
    // one through, so one command produces exactly two requests.
    site.script(route, {ScriptedReply::status_only(503), ScriptedReply::pass()});
  }
  const json message = ok("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 3},
                                                    {"studyGroupId", ""}, {"body", "Shall we?"}});
  const json comment = ok("add_seralune_comment", {{"cohortId", kCurrentCohort}, {"weekNumber", 2},
                                                   {"body", "Hello"}, {"parentId", ""}});
  for (const auto& [route, reply] : {std::pair{"orlendel-journey-message-save", message},
                                     std::pair{"orlendel-discussion-save", comment}}) {
    SCOPED_TRACE(route);
    const auto sent = site.requests_to(route);
    ASSERT_EQ(sent.size(), 2u);
    // The whole bodies are compared and not just the ids: the request is built once and sent
    // twice.
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(reply["id"], json::parse(sent[0].body)["id"]);
  }
  ok("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 3}, {"studyGroupId", ""},
                               {"body", "Shall we?"}});
  // Index 2 is the third request on this route: the first call used 0 and 1 with its failed
  // attempt and its repeat, and the second call made this one.
  EXPECT_NE(json::parse(body_of("orlendel-journey-message-save", 2))["id"], message["id"]);
}

// The member sends the same unsent text again after a send whose answer never came: the page
// passes its first attempt's id, and the site, which holds that id already, keeps one copy.
TEST_F(CommunityCommandTest, ASendRepeatedUnderItsFirstAttemptsIdLeavesOneCopyOnTheSite) {
  // A fixed id in the accepted form stands for the one the page remembers. The same value serves
  // all three kinds of record, since each kind is kept in its own list on the site.
  const std::string id = "0b6f1c2e-8d4a-4f3b-9a7c-2e5d6f7a8b9c";
  struct Case {
    const char* command;
    const char* route;
    json args;
  };
  const Case cases[] = {
      {"send_seralune_message", "orlendel-journey-message-save",
       {{"cohortId", kCurrentCohort}, {"recipientId", 3}, {"studyGroupId", ""}, {"body", "Shall we?"}}},
      {"add_seralune_comment", "orlendel-discussion-save",
       {{"cohortId", kCurrentCohort}, {"weekNumber", 2}, {"body", "Hello"}, {"parentId", ""}}},
      {"save_seralune_journal_entry", "orlendel-journal-save",
       {{"cohortId", kCurrentCohort}, {"weekNumber", 2}, {"lessonNumber", 8}, {"body", "Quiet"}, {"emotion", "calm"},
        {"audioDataUrl", ""}, {"isPublic", false}}},
  };
  // A copy taken before anything is sent, so that the sizes at the end can be compared with what
  // the demonstration community already contained.
  const Community before = site.community();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // The id goes into a copy of the arguments. c.args must stay without it, because the last call
    // of each round checks what happens when none is given.
    json args = c.args;
    args["clientId"] = id;
    const json first = ok(c.command, args);
    const json again = ok(c.command, args);
    // The second answer equals the first in full, so the page cannot tell, and need not know, that
    // the site already had the record.
    EXPECT_EQ(first, again);
    const auto sent = site.requests_to(c.route);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
      // A request sent as a form carries the id in a part of its own, the others carry it in a
      // JSON body. Asking for the part first lets one loop handle both kinds.
      const auto part = request.part("id");
      EXPECT_EQ(part ? part->content : json::parse(request.body)["id"].get<std::string>(), id);
    }
    // Without it, each call makes its own id.
    ok(c.command, c.args);
    // at(2) is the third request for this route, after the two sent with the fixed id.
    const auto later = site.requests_to(c.route).at(2);
    const auto part = later.part("id");
    const std::string fresh = part ? part->content : json::parse(later.body)["id"].get<std::string>();
    EXPECT_TRUE(is_uuid_v4(fresh) && fresh != id) << fresh;
  }
  const Community after = site.community();
  // Each command was sent three times, twice under the fixed id and once under a fresh one, so the
  // site gains two records of each kind. Three would mean that the repeat had been stored again.
  EXPECT_EQ(after.messages.size(), before.messages.size() + 2);
  EXPECT_EQ(after.discussions.size(), before.discussions.size() + 2);
  EXPECT_EQ(after.journals.size(), before.journals.size() + 2);
}

TEST_F(CommunityCommandTest, AClientIdThatIsNoVersion4UuidIsRefusedBeforeSending) {
  // In order: an empty text, which is refused and not treated as no id; upper-case letters; a
  // version digit of 1; no hyphens; and path characters in front. The third is right in length and
  // shape, and only the version digit rules it out.
  for (const char* given : {"", "0B6F1C2E-8D4A-4F3B-9A7C-2E5D6F7A8B9C", "0b6f1c2e-8d4a-1f3b-9a7c-2e5d6f7a8b9c",
                            "0b6f1c2e8d4a4f3b9a7c2e5d6f7a8b9c", "../../0b6f1c2e-8d4a-4f3b-9a7c-2e5d6f7a"}) {
    SCOPED_TRACE(given);
    EXPECT_EQ(error("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 3}, {"studyGroupId", ""},
                                              {"body", "Hi"}, {"clientId", given}}),
              "Validation error: clientId must be a version-4 UUID in lower-case form");
  }
  EXPECT_TRUE(site.requests_to("orlendel-journey-message-save").empty());
}

// ---- the feed and its posts ----------------------------------------------------------------------

TEST_F(CommunityCommandTest, TheFeedSendsOnlyTheValuesGivenAndAnswersThePartnersRecord) {
  // A limit of null counts as not given, so it is left out of the query below, and the blanks
  // around the cohort id are dropped.
  ok("load_seralune_feed", {{"cohortId", " 2026-september "}, {"limit", nullptr}});
  EXPECT_EQ(site.requests_to("orlendel-journey-feed").at(0).target,
            "/wp-json/orl/v1/app/journey/feed?cohort_id=2026-september");
  EXPECT_TRUE(starts_with(last_log_line(), "Load Seralune feed completed in "));

  const json feed = ok("load_seralune_feed", {{"cohortId", kCurrentCohort}, {"currentWeekNumber", 2}, {"limit", 7},
                                             {"recentUploadLimit", 60}});
  // The argument names turn into the site's snake_case names in the query, in a fixed order. This
  // second request has index 1 because the plain load came first.
  EXPECT_EQ(site.requests_to("orlendel-journey-feed").at(1).target,
            "/wp-json/orl/v1/app/journey/feed?cohort_id=2026-september&current_week_number=2&limit=7"
            "&recent_upload_limit=60");
  // The item is looked up by its id, so the test does not depend on where the feed places it among
  // the others.
  const auto welcome = std::ranges::find_if(feed["items"], [](const json& i) { return i["id"] == "admin-post-301"; });
  ASSERT_NE(welcome, feed["items"].end());
  EXPECT_EQ((*welcome)["kind"], "admin");
  ASSERT_EQ((*welcome)["replies"].size(), 2u);
  // Replies are nested: the second reply to the post has a reply of its own, which must hang below
  // it and not appear beside it.
  EXPECT_EQ((*welcome)["replies"][1]["replies"][0]["id"], "feed-reply-313");
  EXPECT_FALSE(feed["recentUploads"].empty());

  // A discussion's item names its source before the discussion's own id; the page takes the
  // prefix off to reply, and that id is the one the site knows.
  const auto discussion = std::ranges::find_if(feed["items"], [](const json& i) { return i["kind"] == "discussion"; });
  ASSERT_NE(discussion, feed["items"].end());
  const std::string item_id = (*discussion)["id"];
  // The item id is "discussion-" followed by the real id, which itself begins with "discussion-".
  // That prefix has 11 characters, so substr(11) turns "discussion-discussion-101" into
  // "discussion-101". Sending the full item id as the parent would name a post the site does not
  // have.
  ASSERT_TRUE(starts_with(item_id, "discussion-discussion-"));
  ok("add_seralune_comment", {{"cohortId", kCurrentCohort}, {"weekNumber", (*discussion)["weekNumber"]},
                              {"body", "A reply from the feed"}, {"parentId", item_id.substr(11)}});
}

// Three things can be wrong at once, and the messages show the order of the checks: session first,
// then saved credentials, then the ranges. Reordering them in the command changes which message a
// member sees.
TEST_F(CommunityCommandTest, FeedLimitsAreCheckedAfterTheSessionAndCredentialsAndBeforeSending) {
  struct Case {
    json args;
    std::string error;
  };
  const std::string week = "Validation error: Seralune feed week must be from 1 to 75";
  const std::string limit = "Validation error: Seralune feed limit must be from 1 to 60";
  const std::string uploads = "Validation error: Seralune recent upload limit must be from 1 to 60";
  const std::string arg = "invalid args `limit` for command `load_seralune_feed`: ";
  // With several values out of range, the week is reported first, then the limit, then the upload
  // limit. A week of -3 gets the range message, but a limit of -1 already fails while the
  // arguments are read, because the limit is unsigned. 12.0 fails there too, although it is a
  // whole number.
  const Case cases[] = {
      {{{"currentWeekNumber", 0}}, week},
      {{{"currentWeekNumber", 76}}, week},
      {{{"currentWeekNumber", -3}}, week},
      {{{"limit", 0}}, limit},
      {{{"limit", 61}}, limit},
      {{{"recentUploadLimit", 61}}, uploads},
      {{{"recentUploadLimit", 0}}, uploads},
      {{{"currentWeekNumber", 0}, {"limit", 0}, {"recentUploadLimit", 0}}, week},
      {{{"limit", 0}, {"recentUploadLimit", 0}}, limit},
      {{{"limit", -1}}, arg + "invalid value: integer `-1`, expected u64"},
      {{{"limit", 12.0}}, arg + "invalid type: floating point `12.0`, expected u64"},
      {{{"limit", "7"}}, arg + "invalid type: string \"7\", expected u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    json args = c.args;
    args["cohortId"] = kCurrentCohort;
    EXPECT_EQ(error("load_seralune_feed", args), c.error);
  }
  EXPECT_TRUE(site.requests().empty());
  // Both ends of each range are allowed: 1 and 75 for the week, 1 and 60 for the two limits.
  // Together with 0, 61 and 76 above this pins the borders exactly.
  for (const json& bounds : {json{{"currentWeekNumber", 1}, {"limit", 1}, {"recentUploadLimit", 1}},
                            json{{"currentWeekNumber", 75}, {"limit", 60}, {"recentUploadLimit", 60}}}) {
    json args = bounds;
    args["cohortId"] = kCurrentCohort;
    ok("load_seralune_feed", args);
  }
  {
    fellgrove::ElementStoreAccess& store = *storage;
    // From here on there are no saved credentials, which the two remaining checks need. It has to
    // stay after the loads above, as these reach the site.
    ASSERT_TRUE(fellgrove::delete_cloud_credentials(store, user_id, fellgrove::kPartnerCredentialProvider));
  }
  // Week 0 would be refused as well, but the missing credentials are noticed first.
  EXPECT_EQ(error("load_seralune_feed", {{"cohortId", kCurrentCohort}, {"currentWeekNumber", 0}}),
            "Saved WordPress credentials are required to load the journey feed");
  // The session is stale, the credentials are gone and the limit is out of range; the session
  // error wins. call() is used because this token must be the stale one and not the fixture's own.
  EXPECT_EQ(call("load_seralune_feed", {{"sessionToken", "stale"}, {"cohortId", kCurrentCohort}, {"limit", 0}}).body,
            "Security error: Invalid session token");
}

TEST_F(CommunityCommandTest, AMemberSharesToTheFeedAndChangesOnlyTheirOwnPosts) {
  // An empty title is allowed for a shared post, while the body must hold more than white space,
  // as the refusal further down shows.
  const json shared = ok("save_seralune_feed_post", {{"cohortId", kCurrentCohort}, {"tag", "question"}, {"title", ""},
                                                     {"body", "Is lesson 13 hard for anyone else?"}});
  // The kind follows from who writes: a student's post is a "share", and the same command run by
  // an administrator gives "admin" in the next test.
  EXPECT_EQ(shared["kind"], "share");
  EXPECT_EQ(shared["title"], "");
  EXPECT_EQ(shared["canEdit"], true);
  const json feed = ok("load_seralune_feed", {{"cohortId", kCurrentCohort}, {"limit", 60}});
  // The largest allowed limit is asked for, so that the new post is not cut off by a shorter
  // default.
  EXPECT_TRUE(std::ranges::any_of(feed["items"], [&](const json& i) { return i["id"] == shared["id"]; }));
  EXPECT_EQ(ok("update_seralune_feed_post", {{"feedPostId", shared["id"]}, {"tag", ""}, {"title", "Lesson 13"},
                                             {"body", "Still hard."}})["title"],
            "Lesson 13");
  EXPECT_NE(error("save_seralune_feed_post", {{"cohortId", kCurrentCohort}, {"tag", ""}, {"title", "T"}, {"body", " \n"}})
                .find("A feed post needs some text."),
            std::string::npos);
  // The same member has just changed their own post with this command, so the refusal is about who
  // wrote this one and not about the command.
  EXPECT_NE(error("update_seralune_feed_post",
                  {{"feedPostId", "admin-post-301"}, {"tag", ""}, {"title", "Mine"}, {"body", "Now"}})
                .find("Only the author or an administrator can change this post."),
            std::string::npos);
  EXPECT_NE(error("delete_seralune_feed_post", {{"feedPostId", "admin-post-301"}}).find("HTTP 403"), std::string::npos);
}

// Title, body and tag go out exactly as given, blanks and line end included. Unlike comments, feed
// posts have no trimming step on this side, so the site sees what the member typed.
TEST_F(CommunityCommandTest, FeedPostsOfAnAdministratorAreTeamPostsAndAreSentAsReceived) {
  const json post = {{"cohortId", kCurrentCohort}, {"tag", ""}, {"title", " Notes "}, {"body", "Read\n"}};
  save_partner_sign_in(kAdminLogin, kAdminPassword);
  const json saved = ok("save_seralune_feed_post", post);
  // " Notes " and "Read\n" keep their outer white space. The body has no id field: the site
  // chooses the id, and the test takes it from the answer.
  EXPECT_EQ(body_of("orlendel-feed-post-save", 0), R"({"body":"Read\n","cohortId":"2026-september","tag":"","title":" Notes "})");
  EXPECT_EQ(saved["title"], " Notes ");
  EXPECT_EQ(saved["kind"], "admin");
  EXPECT_EQ(saved["canEdit"], true);
  const std::string id = saved["id"];

  // Only the id is trimmed, because it becomes a path segment; the remaining values form the body.
  const json updated = ok("update_seralune_feed_post", {{"feedPostId", " " + id + " "}, {"tag", "news"},
                                                        {"title", "Notes"}, {"body", "Read again"}});
  const auto update = site.requests_to("orlendel-feed-post-update").back();
  // Feed posts are updated with PUT, whereas a discussion post is updated with POST on its own
  // address.
  EXPECT_EQ(update.method, "PUT");
  EXPECT_EQ(update.target, "/wp-json/orl/v1/app/journey/feed-posts/" + id);
  EXPECT_EQ(update.body, R"({"body":"Read again","tag":"news","title":"Notes"})");
  EXPECT_EQ(updated["tag"], "news");
  // A feed post's id appears in full in the log, while a discussion post's UUID is redacted, so
  // the expected texts of the two differ.
  EXPECT_TRUE(starts_with(last_log_line(), "Update authenticated Seralune feed post " + id + " completed in "))
      << last_log_line();

  EXPECT_EQ(with_session("delete_seralune_feed_post", {{"feedPostId", id}}).body, "null");
  EXPECT_EQ(site.requests_to("orlendel-feed-post-delete").at(0).method, "DELETE");
  EXPECT_TRUE(starts_with(last_log_line(), "Delete authenticated Seralune feed post " + id + " completed in "));
}

// A new post carries no id the site could match: a late or failed answer may mean the site has it,
// so the post is not sent again by itself (the page looks for it in the feed first).
TEST_F(CommunityCommandTest, ANewFeedPostWhoseAnswerFailedIsNotSentAgainByItself) {
  const json post = {{"cohortId", kCurrentCohort}, {"tag", ""}, {"title", ""}, {"body", "Once only"}};
  // The second scripted reply would let a repeat succeed. If the command did send again, it would
  // return a record and the error expected below would not come.
  site.script("orlendel-feed-post-save", {ScriptedReply::status_only(503), ScriptedReply::pass()});
  const std::string failed = error("save_seralune_feed_post", post);
  EXPECT_NE(failed.find("'wordpress/orlendel-feed-post-save' failed: Internal error: API endpoint"), std::string::npos)
      << failed;
  // Exactly one request: a second one could create a second post, since nothing in the body tells
  // the site that both are the same.
  EXPECT_EQ(site.requests_to("orlendel-feed-post-save").size(), 1u);
  // A request that has an id of its own still gets its one repeat.
  site.script("orlendel-journey-message-save", {ScriptedReply::status_only(503), ScriptedReply::pass()});
  ok("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 3}, {"studyGroupId", ""}, {"body", "Hi"}});
  EXPECT_EQ(site.requests_to("orlendel-journey-message-save").size(), 2u);
}

// ---- content reports -----------------------------------------------------------------------------

TEST_F(CommunityCommandTest, AReportIsNormalisedTrimmedAndCutBeforeItIsSent) {
  // Builds the arguments with a week of -1 throughout. The cases below expect that value in the
  // body, so the week travels to the site without a range check on this side.
  const auto report = [](std::string kind, std::string target, std::string cohort, std::string reason,
                         std::string context) {
    return json{{"targetKind", std::move(kind)}, {"targetId", std::move(target)}, {"cohortId", std::move(cohort)},
                {"weekNumber", -1}, {"reason", std::move(reason)}, {"context", std::move(context)}};
  };
  // 501 letters of two bytes each, 1002 bytes in all. That makes a cut by characters
  // distinguishable from a cut by bytes.
  std::string accented;
  for (int i = 0; i < 501; ++i) accented += "\xC3\xA9";  // é
  struct Case {
    json args;
    std::string body;
  };
  // Kind and reason are trimmed and lower-cased, "FEED-POST" and "share" both become feed_post,
  // and a blank reason gets a default. The context is trimmed first and then cut to 500
  // characters: 20 blanks and 501 accented letters leave 500 letters, or 1000 bytes. 499 letters,
  // a blank and an x leave the letters and the blank, as nothing is trimmed after the cut.
  const Case cases[] = {
      {report(" Reply ", " discussion-102 ", " 2026-september ", "  ", " why "),
       R"({"cohortId":"2026-september","context":"why","reason":"review","targetId":"discussion-102",)"
       R"("targetKind":"discussion_reply","weekNumber":-1})"},
      {report("FEED-POST", "admin-post-301", kCohortText, " Spam ", std::string(20, ' ') + accented),
       R"({"cohortId":"2026-september","context":")" + accented.substr(0, 1000) +
           R"(","reason":"spam","targetId":"admin-post-301","targetKind":"feed_post","weekNumber":-1})"},
      {report("share", std::string(128, 't'), kCohortText, "OTHER", std::string(499, 'c') + " x"),
       R"({"cohortId":"2026-september","context":")" + std::string(499, 'c') +
           R"( ","reason":"other","targetId":")" + std::string(128, 't') +
           R"(","targetKind":"feed_post","weekNumber":-1})"},
  };
  // The index serves twice: case i must also be request i on this route, which holds as long as
  // each case sends exactly one request.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const json reply = ok("report_seralune_content", cases[i].args);
    EXPECT_EQ(body_of("orlendel-journey-report", i), cases[i].body);
    EXPECT_TRUE(starts_with(reply["id"].get<std::string>(), "report-"));
    EXPECT_EQ(reply["weekNumber"], -1);
  }
  EXPECT_EQ(site.requests_to("orlendel-journey-report").at(0).target, "/wp-json/orl/v1/app/journey/reports");

  // 43 signs of three bytes each, 129 bytes in all. As the limit for ids is 128 bytes, this is
  // refused although it has far fewer than 128 characters. The context above is measured in
  // characters instead.
  std::string euros;
  for (int i = 0; i < 43; ++i) euros += "\xE2\x82\xAC";  // 129 bytes
  struct Refusal {
    json args;
    std::string error;
  };
  // When several values are bad, the order is kind, target, cohort, reason. "post" with the reason
  // "abuse" is reported for its kind, and an empty target with an empty cohort is reported for its
  // target. The 129-letter target is one more than the longest accepted above.
  const Refusal refusals[] = {
      {report("post", "x", kCohortText, "spam", ""), "Validation error: The report target type is not supported"},
      {report(" ", "x", kCohortText, "spam", ""), "Validation error: The report target type is not supported"},
      {report("post", "x", kCohortText, "abuse", ""), "Validation error: The report target type is not supported"},
      {report("journal", "  ", kCohortText, "spam", ""), "Validation error: A valid report target is required"},
      {report("journal", std::string(129, 't'), kCohortText, "spam", ""), "Validation error: A valid report target is required"},
      {report("journal", euros, kCohortText, "spam", ""), "Validation error: A valid report target is required"},
      {report("journal", "", "", "spam", ""), "Validation error: A valid report target is required"},
      {report("journal", "x", " ", "spam", ""), "Validation error: A valid report cohort is required"},
      {report("journal", "x", euros, "spam", ""), "Validation error: A valid report cohort is required"},
      {report("message", "x", kCohortText, "abuse", ""), "Validation error: The report reason is not supported"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.args.dump());
    EXPECT_EQ(error("report_seralune_content", r.args), r.error);
  }
  // Still the number of accepted cases, so none of the refused reports was sent.
  EXPECT_EQ(site.requests_to("orlendel-journey-report").size(), std::size(cases));
}

// ---- members, bios, blocking and muting -------------------------------------------------------

TEST_F(CommunityCommandTest, TheDirectoryAndBiosFollowTheSitesRules) {
  const json members = ok("load_seralune_members", {{"cohortId", " 2026-september "}});
  EXPECT_EQ(site.requests_to("orlendel-journey-members").at(0).target,
            "/wp-json/orl/v1/app/journey/members?cohort_id=2026-september");
  ASSERT_TRUE(members.is_array());
  EXPECT_EQ(members.size(), 11u);  // the administrator and ten students
  // The administrator comes first in the list, ahead of the students.
  EXPECT_EQ(members[0]["id"], 1);
  EXPECT_EQ(members[0]["isAdmin"], true);

  const json mine = ok("save_seralune_member_bio", {{"cohortId", kCurrentCohort}, {"memberId", 2},
                                                    {"bio", "Line one\nLine two"}});
  EXPECT_EQ(body_of("orlendel-journey-member-bio-save"),
            R"({"bio":"Line one\nLine two","cohortId":"2026-september","memberId":2})");
  // The answer also carries the bio split at its line ends, so one text with a line feed comes
  // back as an array of two lines.
  EXPECT_EQ(mine["bioLines"], json({"Line one", "Line two"}));
  EXPECT_NE(error("save_seralune_member_bio", {{"cohortId", kCurrentCohort}, {"memberId", 3}, {"bio", "Hi"}})
                .find("You can only change your own bio."),
            std::string::npos);
  // Clearing a bio is an administrator's command. A student is turned away by the route's general
  // permission check, which answers rest_forbidden, and not by a sentence about bios as in the
  // case before.
  const std::string not_admin = error("clear_seralune_member_bio", {{"cohortId", kCurrentCohort}, {"memberId", 3}});
  EXPECT_NE(not_admin.find("HTTP 403"), std::string::npos) << not_admin;
  EXPECT_NE(not_admin.find("rest_forbidden"), std::string::npos) << not_admin;
  // The signed-in student belongs only to the current cohort, so the founding cohort's directory
  // is closed to them.
  const std::string outside = error("load_seralune_members", {{"cohortId", kFoundingCohort}});
  EXPECT_NE(outside.find("You are not a member of this cohort."), std::string::npos) << outside;

  save_partner_sign_in(kAdminLogin, kAdminPassword);
  const json cleared = ok("clear_seralune_member_bio", {{"cohortId", kCurrentCohort}, {"memberId", 3}});
  // Index 1, because the student's refused attempt was recorded on this route as index 0.
  EXPECT_EQ(body_of("orlendel-journey-member-bio-clear", 1), R"({"cohortId":"2026-september","memberId":3})");
  EXPECT_EQ(cleared["bio"], "");
  EXPECT_TRUE(starts_with(last_log_line(), "Clear Seralune member bio completed in "));
}

// One command serves both directions, and its flag decides the wording of the log line. The flag
// also has to reach the site as a plain boolean and come back as the member's new state.
TEST_F(CommunityCommandTest, BlockingAndMutingNameTheirStateInTheLabel) {
  struct Case {
    const char* command;
    json args;
    const char* body;
    const char* label;
    const char* flag;
    bool value;
  };
  const Case cases[] = {
      {"set_seralune_member_blocked", {{"cohortId", kCurrentCohort}, {"memberId", 3}, {"blocked", true}},
       R"({"blocked":true,"cohortId":"2026-september","memberId":3})", "Block Seralune member", "isBlocked", true},
      {"set_seralune_member_blocked", {{"cohortId", kCurrentCohort}, {"memberId", 3}, {"blocked", false}},
       R"({"blocked":false,"cohortId":"2026-september","memberId":3})", "Unblock Seralune member", "isBlocked", false},
      {"set_seralune_member_muted", {{"cohortId", kCurrentCohort}, {"memberId", 4}, {"muted", true}},
       R"({"cohortId":"2026-september","memberId":4,"muted":true})", "Mute Seralune member", "isMuted", true},
      {"set_seralune_member_muted", {{"cohortId", kCurrentCohort}, {"memberId", 4}, {"muted", false}},
       R"({"cohortId":"2026-september","memberId":4,"muted":false})", "Unmute Seralune member", "isMuted", false},
  };
  // One counter for each of the two routes: index[0] for blocking and index[1] for muting. The
  // bool muting selects the counter by converting to 0 or 1.
  std::size_t index[2] = {0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const json member = ok(c.command, c.args);
    const bool muting = std::string_view(c.command).ends_with("muted");
    const char* route = muting ? "orlendel-journey-member-mute-save" : "orlendel-journey-member-block-save";
    EXPECT_EQ(body_of(route, index[muting]++), c.body);
    EXPECT_EQ(member[c.flag], c.value);
    EXPECT_TRUE(starts_with(last_log_line(), std::string(c.label) + " completed in "));
  }
  // A negative id is a valid integer, so it passes the argument check and is sent. It is the site
  // that finds no such member.
  const std::string unknown = error("set_seralune_member_blocked",
                                    {{"cohortId", kCurrentCohort}, {"memberId", -1}, {"blocked", true}});
  EXPECT_NE(unknown.find("No such member in this cohort."), std::string::npos) << unknown;
  EXPECT_EQ(body_of("orlendel-journey-member-block-save", 2), R"({"blocked":true,"cohortId":"2026-september","memberId":-1})");
  // 42.0 is refused even though it equals a whole number: the member id has to be written as an
  // integer. The message names the argument and the command.
  EXPECT_TRUE(starts_with(with_session("set_seralune_member_muted",
                                       {{"cohortId", kCurrentCohort}, {"memberId", 42.0}, {"muted", true}})
                              .body,
                          "invalid args `memberId` for command `set_seralune_member_muted`: "));
}

// ---- messages ------------------------------------------------------------------------------------

TEST_F(CommunityCommandTest, MessagesGoDirectOrToTheMembersOwnGroup) {
  const json loaded = ok("load_seralune_messages", {{"cohortId", " 2026-september "}});
  EXPECT_EQ(site.requests_to("orlendel-journey-messages").at(0).target,
            "/wp-json/orl/v1/app/journey/messages?cohort_id=2026-september");
  EXPECT_EQ(loaded["currentUserId"], 2);
  std::vector<std::string> ids;
  for (const auto& m : loaded["messages"]) ids.push_back(m["id"]);
  // The ids are compared as an ordered list, so a message that is missing, extra or out of place
  // fails the test.
  EXPECT_EQ(ids, (std::vector<std::string>{"msg-501", "msg-502", "msg-503", "msg-504", "msg-505"}));

  const json direct = ok("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 3},
                                                   {"studyGroupId", ""}, {"body", " Tea? "}});
  // The message id is made on this side, like a comment's id, and read back from the request to
  // build the expected body.
  const std::string id = json::parse(body_of("orlendel-journey-message-save"))["id"];
  EXPECT_TRUE(is_uuid_v4(id));
  // A direct message names the recipient and leaves the group empty; the group message below does
  // the reverse, with recipient 0. Both fields are sent each time, and the body keeps its blanks.
  EXPECT_EQ(body_of("orlendel-journey-message-save"),
            R"({"body":" Tea? ","cohortId":"2026-september","id":")" + id + R"(","recipientId":3,"studyGroupId":""})");
  EXPECT_EQ(direct["recipientType"], "direct");
  EXPECT_EQ(direct["recipientName"], "Maren Holt");

  const json group = ok("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 0},
                                                  {"studyGroupId", "group-401"}, {"body", "Friday?"}});
  EXPECT_EQ(group["recipientType"], "group");
  EXPECT_EQ(group["studyGroupName"], "Morning Readers");
  // group-403 is not the student's group, which is group-401 in the test of the study groups. The
  // site refuses it after it was sent.
  const std::string elsewhere = error("send_seralune_message", {{"cohortId", kCurrentCohort}, {"recipientId", 0},
                                                                {"studyGroupId", "group-403"}, {"body", "Hello"}});
  EXPECT_NE(elsewhere.find("You can only write to your own study group."), std::string::npos) << elsewhere;
  // A refused command is logged as well, with "failed in" where a successful one has "completed
  // in".
  EXPECT_TRUE(starts_with(last_log_line(), "Send Seralune private message failed in "));

  const json read = ok("mark_seralune_messages_read", {{"cohortId", kCurrentCohort}, {"partnerId", 3}});
  EXPECT_EQ(body_of("orlendel-journey-message-read"), R"({"cohortId":"2026-september","partnerId":3})");
  EXPECT_EQ(read["marked"], 1);
  EXPECT_EQ(read["partnerId"], 3);
  EXPECT_TRUE(starts_with(last_log_line(), "Mark Seralune private conversation read completed in "));
}

// ---- study groups --------------------------------------------------------------------------------

TEST_F(CommunityCommandTest, OnlyAnAdministratorManagesStudyGroups) {
  const json groups = ok("load_seralune_study_groups", {{"cohortId", " 2026-september "}});
  EXPECT_EQ(groups["groups"].size(), 3u);
  EXPECT_EQ(groups["myGroupId"], "group-401");
  EXPECT_EQ(groups["isAdmin"], false);
  // The three commands that change groups, each with arguments that are in order apart from who
  // sends them. Their 403 proves that the refusal comes from the site and that each one used up
  // index 0 of its route.
  const std::pair<const char*, json> managing[] = {
      {"save_seralune_study_group", {{"cohortId", kCurrentCohort}, {"groupId", ""}, {"name", "Mine"}}},
      {"save_seralune_study_group_assignments",
       {{"cohortId", kCurrentCohort}, {"groupId", "group-401"}, {"studentIds", {2}}, {"leaderIds", {2}}}},
      {"delete_seralune_study_group", {{"cohortId", kCurrentCohort}, {"groupId", "group-402"}}},
  };
  for (const auto& [command, args] : managing) {
    SCOPED_TRACE(command);
    const std::string refused = error(command, args);
    EXPECT_NE(refused.find("HTTP 403"), std::string::npos) << refused;
  }

  save_partner_sign_in(kAdminLogin, kAdminPassword);
  // An empty group id asks for a new group. Three groups exist already, so the site gives this one
  // the number 4.
  const json created = ok("save_seralune_study_group", {{"cohortId", kCurrentCohort}, {"groupId", ""}, {"name", ""}});
  EXPECT_EQ(body_of("orlendel-journey-study-group-save", 1), R"({"cohortId":"2026-september","id":"","name":""})");
  const std::string id = created["id"];
  EXPECT_EQ(created["number"], 4);
  // The same command with an id renames that group instead of creating another one. The name is
  // sent with its blanks.
  const json renamed = ok("save_seralune_study_group", {{"cohortId", kCurrentCohort}, {"groupId", id},
                                                        {"name", " Evening "}});
  EXPECT_EQ(body_of("orlendel-journey-study-group-save", 2),
            R"({"cohortId":"2026-september","id":")" + id + R"(","name":" Evening "})");
  EXPECT_EQ(renamed["name"], "Evening");  // the site's own tidying

  const json assigned = ok("save_seralune_study_group_assignments",
                           {{"cohortId", kCurrentCohort}, {"groupId", id}, {"studentIds", {5, 3, 5}}, {"leaderIds", {1}}});
  // The list goes out as given, the repeated 5 included; nothing on this side removes duplicates
  // or sorts.
  EXPECT_EQ(body_of("orlendel-journey-study-group-assignments", 1),
            R"({"cohortId":"2026-september","groupId":")" + id + R"(","leaderIds":[1],"studentIds":[5,3,5]})");
  EXPECT_EQ(assigned["groups"].size(), 4u);
  // The site drops the second 5 and keeps the order of first appearance, so 5, 3, 5 becomes 5, 3.
  // The new group is the fourth entry, hence index 3.
  EXPECT_EQ(assigned["groups"][3]["studentIds"], json({5, 3}));
  EXPECT_TRUE(starts_with(last_log_line(), "Save Seralune study group assignments completed in "));

  // The answer is the list of groups that remain, so the page needs no second load after a
  // deletion.
  const json after = ok("delete_seralune_study_group", {{"cohortId", " 2026-september "}, {"groupId", " " + id + " "}});
  const auto deleted = site.requests_to("orlendel-journey-study-group-delete").back();
  EXPECT_EQ(deleted.method, "DELETE");
  // A DELETE sends no body here, so the cohort goes into the query. Both values were given with
  // blanks around them and arrive without them.
  EXPECT_EQ(deleted.target, "/wp-json/orl/v1/app/admin/journey/study-groups/" + id + "?cohort_id=2026-september");
  EXPECT_EQ(after["groups"].size(), 3u);

  // An id of white space never reaches the site.
  const auto before = site.requests().size();
  // The error carries the wrapper of a failed request, yet nothing was sent: the id is empty after
  // trimming, and building the path stops there.
  EXPECT_TRUE(starts_with(error("delete_seralune_study_group", {{"cohortId", kCurrentCohort}, {"groupId", "  "}}),
                          "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-study-group-delete' "
                          "failed: Validation error: "));
  // The string "3" is not taken as the number 3. The empty list is written as json::array(),
  // because plain braces would become null.
  EXPECT_TRUE(starts_with(with_session("save_seralune_study_group_assignments",
                                       {{"cohortId", kCurrentCohort}, {"groupId", id}, {"studentIds", {"3"}},
                                        {"leaderIds", json::array()}})
                              .body,
                          "invalid args `studentIds` for command `save_seralune_study_group_assignments`: "));
  // Neither of the two bad calls added a request.
  EXPECT_EQ(site.requests().size(), before);
}

// These ids become the last segment of an address. An empty, "." or ".." segment would make the
// request mean another route, such as the list that holds the item, so building the path fails
// instead.
TEST_F(CommunityCommandTest, APathIdThatIsEmptyOrADotSegmentNeverReachesTheSite) {
  struct Case {
    const char* command;
    json args;
    const char* endpoint;
    const char* input;
  };
  // The comment commands are tried with dots only, because a blank comment id is already stopped
  // by an earlier check with a message of its own. " . " shows that the dot check comes after the
  // trimming.
  const Case cases[] = {
      {"delete_seralune_comment", {{"commentId", " . "}}, "discussion-delete", "discussion_id"},
      {"update_seralune_comment", {{"commentId", ".."}, {"body", "x"}}, "discussion-update", "discussion_id"},
      {"update_seralune_feed_post", {{"feedPostId", " "}, {"tag", ""}, {"title", "T"}, {"body", "B"}},
       "feed-post-update", "feed_post_id"},
      {"delete_seralune_feed_post", {{"feedPostId", ".."}}, "feed-post-delete", "feed_post_id"},
      {"delete_seralune_study_group", {{"cohortId", kCurrentCohort}, {"groupId", "."}}, "journey-study-group-delete",
       "group_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(error(c.command, c.args),
              fmt::format("Internal error: Orlendel WordPress request 'wordpress/orlendel-{}' failed: Validation error: "
                          "Invalid value for path input '{}': a path segment must not be empty, '.' or '..'",
                          c.endpoint, c.input));
  }
  // Besides the check itself, this makes the next request the first one recorded, which the at(0)
  // below depends on.
  EXPECT_TRUE(site.requests().empty());
  // Anything else is one encoded segment.
  error("delete_seralune_feed_post", {{"feedPostId", "a/../b"}});
  // The slashes are encoded as %2F, so "a/../b" stays a single segment and its dots cannot move
  // the address upwards.
  EXPECT_EQ(site.requests().at(0).target, "/wp-json/orl/v1/app/journey/feed-posts/a%2F..%2Fb");
}

// ---- the frame's parameters for all twenty -----------------------------------------------------

struct CommunityCall {
  const char* command;
  json args;
  // The end of the message for missing credentials; the test puts "Saved WordPress credentials are
  // required to " in front of it.
  const char* credential_text;
  // The name under which the site records the route. The tests use it both to count requests and
  // to take the route away.
  const char* route;
  // True where a missing route becomes the message about updating the plug-in. The three
  // discussion commands and the three that change feed posts have false and pass the site's 404 on
  // as it is.
  bool maps_missing_route;
};

// The entries are run in this order against one community, so no entry may need something that an
// earlier one deleted. That is why the deletions name discussion-104, admin-post-302 and
// group-402, while the updates use other items. Keep this in mind when adding or moving an entry.
std::vector<CommunityCall> one_call_per_command() {
  const std::string c = kCurrentCohort;
  return {
      {"add_seralune_comment", {{"cohortId", c}, {"weekNumber", 2}, {"body", "Hello"}, {"parentId", ""}},
       "post a discussion", "orlendel-discussion-save", false},
      {"update_seralune_comment", {{"commentId", "discussion-102"}, {"body", "x"}}, "update a discussion post",
       "orlendel-discussion-update", false},
      {"delete_seralune_comment", {{"commentId", "discussion-104"}}, "delete a discussion post",
       "orlendel-discussion-delete", false},
      {"load_seralune_feed", {{"cohortId", c}}, "load the journey feed", "orlendel-journey-feed", true},
      {"report_seralune_content",
       {{"targetKind", "message"}, {"targetId", "msg-501"}, {"cohortId", c}, {"weekNumber", 1}, {"reason", "spam"},
        {"context", ""}},
       "report journey content", "orlendel-journey-report", true},
      {"save_seralune_feed_post", {{"cohortId", c}, {"tag", ""}, {"title", "T"}, {"body", "B"}},
       "create journey feed posts", "orlendel-feed-post-save", false},
      {"update_seralune_feed_post", {{"feedPostId", "admin-post-301"}, {"tag", ""}, {"title", "T"}, {"body", "B"}},
       "edit a journey feed post", "orlendel-feed-post-update", false},
      {"delete_seralune_feed_post", {{"feedPostId", "admin-post-302"}}, "delete a journey feed post",
       "orlendel-feed-post-delete", false},
      {"load_seralune_members", {{"cohortId", c}}, "load cohort members", "orlendel-journey-members", true},
      {"save_seralune_member_bio", {{"cohortId", c}, {"memberId", 2}, {"bio", "b"}}, "update your student bio",
       "orlendel-journey-member-bio-save", true},
      {"clear_seralune_member_bio", {{"cohortId", c}, {"memberId", 3}}, "clear a member bio",
       "orlendel-journey-member-bio-clear", true},
      {"set_seralune_member_blocked", {{"cohortId", c}, {"memberId", 3}, {"blocked", true}}, "update student blocking",
       "orlendel-journey-member-block-save", true},
      {"set_seralune_member_muted", {{"cohortId", c}, {"memberId", 3}, {"muted", true}}, "update member muting",
       "orlendel-journey-member-mute-save", true},
      {"load_seralune_messages", {{"cohortId", c}}, "load private messages", "orlendel-journey-messages", true},
      {"send_seralune_message", {{"cohortId", c}, {"recipientId", 4}, {"studyGroupId", ""}, {"body", "Hi"}},
       "send a private message", "orlendel-journey-message-save", true},
      {"mark_seralune_messages_read", {{"cohortId", c}, {"partnerId", 3}}, "mark private messages read",
       "orlendel-journey-message-read", true},
      {"load_seralune_study_groups", {{"cohortId", c}}, "load study groups", "orlendel-journey-study-groups", true},
      {"save_seralune_study_group", {{"cohortId", c}, {"groupId", ""}, {"name", "N"}}, "manage study groups",
       "orlendel-journey-study-group-save", true},
      {"delete_seralune_study_group", {{"cohortId", c}, {"groupId", "group-402"}}, "delete study groups",
       "orlendel-journey-study-group-delete", true},
      {"save_seralune_study_group_assignments",
       {{"cohortId", c}, {"groupId", "group-401"}, {"studentIds", {2, 3}}, {"leaderIds", {1}}},
       "manage study groups", "orlendel-journey-study-group-assignments", true},
  };
}

TEST_F(CommunityCommandTest, EveryCommandAnswersAsTheAdministratorAndWithoutCredentialsSendsNothing) {
  // Some of the commands are open only to an administrator, so this sign-in lets one loop run them
  // all.
  save_partner_sign_in(kAdminLogin, kAdminPassword);
  const auto calls = one_call_per_command();
  // Guards the table: a command dropped from it would otherwise go unnoticed, since the loops
  // would just run fewer times.
  ASSERT_EQ(calls.size(), 20u);
  for (const auto& c : calls) {
    SCOPED_TRACE(c.command);
    ok(c.command, c.args);
    // One request for each command on its own route: no second send, and no two entries sharing a
    // route.
    EXPECT_EQ(site.requests_to(c.route).size(), 1u);
  }
  // Clears the requests of the first half, so that the empty check at the end speaks only about
  // the calls without credentials.
  site.clear_requests();
  {
    fellgrove::ElementStoreAccess& store = *storage;
    ASSERT_TRUE(fellgrove::delete_cloud_credentials(store, user_id, fellgrove::kPartnerCredentialProvider));
  }
  for (const auto& c : calls) {
    SCOPED_TRACE(c.command);
    // The texts are compared in full, as each command names its own purpose in the message.
    EXPECT_EQ(error(c.command, c.args), std::string("Saved WordPress credentials are required to ") + c.credential_text);
  }
  EXPECT_TRUE(site.requests().empty());
}

// Runs as the student, although some commands belong to the administrator: with the route gone,
// the site answers 404 before it can ask about permission.
TEST_F(CommunityCommandTest, AMissingPluginRouteIsMappedWhereTheCommandMapsIt) {
  const std::string update_message =
      "Internal error: Seralune community services require the localhost WordPress storage update (version 1.7.0)";
  for (const auto& c : one_call_per_command()) {
    SCOPED_TRACE(c.command);
    // Only this command's route is taken away, and it is put back right after the call, so each
    // round starts with a complete site.
    site.remove_route(c.route);
    const auto before = site.requests().size();
    const std::string answer = error(c.command, c.args);
    site.restore_route(c.route);
    if (c.maps_missing_route) {
      EXPECT_EQ(answer, update_message);
    } else {
      EXPECT_TRUE(starts_with(answer, std::string("Internal error: Orlendel WordPress request 'wordpress/") + c.route +
                                          "' failed: "))
          << answer;
      // Without the mapping, the member's message keeps both the status and WordPress's own code
      // for an unknown route.
      EXPECT_NE(answer.find("HTTP 404"), std::string::npos) << answer;
      EXPECT_NE(answer.find("rest_no_route"), std::string::npos) << answer;
    }
    // One request more than before: a missing route is final, unlike the 503 that is sent once
    // more.
    EXPECT_EQ(site.requests().size(), before + 1);  // not retried
  }
  // Any other refusal passes through unchanged, mapped or not.
  const std::string other = error("load_seralune_messages", {{"cohortId", kFoundingCohort}});
  // This command does map a missing route, yet here the route exists and the site refuses for the
  // cohort. Only the missing route may turn into the update message, otherwise a member without
  // access would be told to update.
  EXPECT_TRUE(starts_with(other, "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-messages' "
                                 "failed: "))
      << other;
}

}  // namespace
}  // namespace solvenar::partner_site::testing
