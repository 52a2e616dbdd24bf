// The program's own request layer against the stand-in over HTTPS: the built-in partner
// endpoint definitions, re-based on the stand-in's address, reach its routes with the inputs the
// commands send (query, JSON body, multipart with a file, path), and the replies read as the
// program's records. What the stand-in refuses arrives with the status and the WordPress code
// that the partner client looks for.

#include <gtest/gtest.h>

#include <chrono>

#include "journey/records/discussion_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/week_records.hpp"
#include "partner_site.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "services/orlendel_wordpress_service/member_login.hpp"
#include "services/orlendel_wordpress_service/partner_errors.hpp"
#include "support/api_call_support.hpp"
#include "support/encoding.hpp"
#include "support/run_to_end.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::partner_site {
namespace {

namespace journey = fellgrove::journey;

using namespace fellgrove::api;

// GCC 12 takes the registry result's error text, destroyed on the way out of the constructor, for
// a pointer to an object never allocated (a false -Wfree-nonheap-object when optimising).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
class ProgramRequests : public ::testing::Test {
 protected:
  // The initialisers depend on each other: the certificate file can be written only once folder_
  // and site_ exist, the client must find that file when it is created, and the registry needs the
  // address of a site that is already up. The address is therefore read from base_url() at run
  // time and not written into the tests.
  ProgramRequests()
      : site_({.tls = true, .port = 0, .demo = true, .on_request = {}}),
        http_([this] {
          site_.write_ca_file(folder_.path() / "partner-ca.pem");
          return *fellgrove::http::HttpClient::create({.extra_ca_file = folder_.path() / "partner-ca.pem"});
        }()),
        registry_(*embedded_api_endpoint_registry(site_.base_url())) {}

  // Builds a Basic credential, the base64 of login, colon and password, so "a" and "b" give "Basic
  // YTpi". The result is passed as an ordinary input value, under the name the endpoint uses for
  // its header.
  static TextValue sign_in(std::string_view login, std::string_view password) {
    return TextValue{"Basic " + fellgrove::encoding::base64_encode(std::string(login) + ":" + std::string(password))};
  }

  // Runs one endpoint by its registry key and returns a refusal as an error in the result. It adds
  // no retry of its own, which is what separates it from the execute_partner_request calls further
  // down.
  fellgrove::Result<ApiCallOutcome> call(std::string key, ApiInputValues inputs) {
    return test::run_call(ApiCallContext{&sink_, "user-1"}, http_, api_endpoint_lookup(registry_), std::move(key),
                          std::move(inputs));
  }

  // A failed call is recorded as a non-fatal test failure with its error text, and the caller gets
  // a JSON null. A reply that succeeded without a JSON body also gives null, but records no
  // failure here.
  static nlohmann::json body_of(const fellgrove::Result<ApiCallOutcome>& outcome) {
    EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : fellgrove::fmt_core_error(outcome.error()));
    if (!outcome) return nullptr;
    const auto* json = std::get_if<JsonBody>(&outcome->body);
    return json == nullptr ? nlohmann::json() : json->value;
  }

  // Converts the reply body to a record of type R. If that fails, the reason is recorded and a
  // default R is returned, so the checks that follow then compare against default values.
  template <class R>
  static R read(const fellgrove::Result<ApiCallOutcome>& outcome) {
    auto record = journey::journey_dto_from_value<R>(body_of(outcome));
    EXPECT_TRUE(record.has_value()) << (record ? "" : record.error().text);
    return record ? std::move(*record) : R{};
  }

  // Drives a coroutine to its end, so that a test body, which is no coroutine, can use its result
  // directly.
  template <class T>
  static T run(asio::awaitable<T> task) {
    return fellgrove::testing::run_to_end(std::move(task));
  }

  fellgrove::wordpress::PartnerClient partner_client() const {
    return {http_, api_endpoint_lookup(registry_), *fellgrove::partner_site_from_address(site_.base_url())};
  }

  // Members are constructed in the order declared here, whatever the constructor's list says, and
  // destroyed in reverse. Keep the folder and the site ahead of the client and the registry, which
  // are built from them.
  fellgrove::testing::TempFolder folder_;
  // GoogleTest builds a new fixture for each test, so removed routes, scripted replies and
  // recorded requests never carry over from one test to the next.
  PartnerSite site_;
  fellgrove::http::HttpClient http_;
  ApiEndpointRegistry registry_;
  test::MemorySink sink_;
  const TextValue student_ = sign_in(kStudentLogin, kStudentPassword);
  const TextValue admin_ = sign_in(kAdminLogin, kAdminPassword);
};
#pragma GCC diagnostic pop

TEST_F(ProgramRequests, MemberLoginAndPostsTakeTheirInputsAsTheSiteExpects) {
  // The login is sent with a blank on both sides and must still match the account.
  const auto login = body_of(call("wordpress/orlendel-member", {{"login", TextValue{" demo "}},
                                                                  {"password", TextValue{kStudentPassword}}}));
  EXPECT_EQ(login["user"]["id"], 2);
  EXPECT_EQ(login["authenticated"], true);

  const auto posts = body_of(call("wordpress/orlendel-posts", {{"X-Orlendel-Authorization", student_}}));
  ASSERT_TRUE(posts.is_array());
  EXPECT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[0]["_embedded"]["wp:featuredmedia"][0]["source_url"],
            site_.url("/wp-content/uploads/2026/09/a-quiet-start.png"));
  // The call above passes only the credential, so the page size and page number found in the
  // recorded request were added by the program's request layer.
  const auto seen = site_.requests_to("orlendel-posts");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query_value("per_page"), "24");
  EXPECT_EQ(seen[0].query_value("page"), "1");
}

TEST_F(ProgramRequests, JourneyRoutesReadAsTheProgramsRecords) {
  const auto week = read<journey::WordpressJourneyWeekDto>(call(
      "wordpress/orlendel-journey-week", {{"X-Orlendel-Authorization", student_},
                                          {"cohort_id", TextValue{kCurrentCohort}},
                                          {"week_number", TextValue{"1"}}}));
  // The reply is nested two levels below the discussion, which shows that replies to replies
  // survive the conversion to records.
  EXPECT_EQ(week.discussions.size(), 1u);
  EXPECT_EQ(week.discussions[0].replies.at(0).replies.at(0).author_name, "Demo Student");
  EXPECT_EQ(week.completed_lesson_numbers, (std::vector<std::int64_t>{1, 2}));

  // Text inputs and a file travel together here, with numbers and the public flag sent as text.
  // The record must still give the lesson as the number 9.
  const auto entry = read<journey::SeraluneJournalEntryDto>(call(
      "wordpress/orlendel-journal-save",
      {{"X-Orlendel-Authorization", student_}, {"id", TextValue{"entry-1"}}, {"cohortId", TextValue{kCurrentCohort}},
       {"weekNumber", TextValue{"2"}}, {"lessonNumber", TextValue{"9"}}, {"body", TextValue{"Quiet"}},
       {"emotion", TextValue{"calm"}}, {"isPublic", TextValue{"0"}},
       {"audioFile", FileValue{std::string("\x1a\x45\xdf\xa3", 4), "journal-voice-note.webm", "audio/webm"}}}));
  EXPECT_EQ(entry.lesson_number, 9);
  // The four uploaded bytes come back inline: 1A 45 DF encodes to "GkXf" and the remaining A3 to
  // "ow==", after the content type that was sent with the file.
  EXPECT_EQ(entry.audio_data_url, "data:audio/webm;base64,GkXfow==");
  EXPECT_TRUE(entry.can_edit);

  // This route takes its whole JSON document as one input named body, so the lesson number and the
  // flag keep their JSON types, unlike the text fields of the journal entry.
  const auto completion = read<journey::WordpressJourneyLessonCompletionDto>(call(
      "wordpress/orlendel-journey-lesson-completion-save",
      {{"X-Orlendel-Authorization", student_},
       {"body", JsonValue{{{"cohortId", kCurrentCohort}, {"completed", true}, {"lessonNumber", 12}}}}}));
  EXPECT_EQ(completion, (journey::WordpressJourneyLessonCompletionDto{12, true}));

  // The delete answers with the groups that are left, so one reply proves both that group-402 is
  // gone and that its neighbours were kept. It runs with the administrator's credential.
  const auto groups = read<journey::WordpressJourneyStudyGroupsDto>(call(
      "wordpress/orlendel-journey-study-group-delete", {{"X-Orlendel-Authorization", admin_},
                                                        {"group_id", TextValue{"group-402"}},
                                                        {"cohort_id", TextValue{kCurrentCohort}}}));
  ASSERT_EQ(groups.groups.size(), 2u);
  EXPECT_EQ(groups.groups[0].id, "group-401");
  EXPECT_EQ(groups.groups[1].id, "group-403");
}

TEST_F(ProgramRequests, RefusalsCarryTheStatusAndTheWordPressCode) {
  const auto denied = call("wordpress/orlendel-resource-delete",
                           {{"X-Orlendel-Authorization", student_}, {"entry_id", TextValue{"res-601"}}});
  ASSERT_FALSE(denied.has_value());
  // Status and WordPress code are both looked for in the formatted error text, so a change to that
  // format can break these checks even when the refusal itself is right.
  const auto denied_text = fellgrove::fmt_core_error(denied.error());
  EXPECT_NE(denied_text.find("HTTP 403"), std::string::npos) << denied_text;
  EXPECT_NE(denied_text.find("rest_forbidden"), std::string::npos) << denied_text;

  // A route that is not registered answers 404 with rest_no_route. The code matters as well as the
  // status, since a 404 alone could also mean a missing record.
  site_.remove_route("orlendel-journey-members");
  const auto missing = call("wordpress/orlendel-journey-members",
                            {{"X-Orlendel-Authorization", student_}, {"cohort_id", TextValue{kCurrentCohort}}});
  ASSERT_FALSE(missing.has_value());
  const auto missing_text = fellgrove::fmt_core_error(missing.error());
  EXPECT_NE(missing_text.find("HTTP 404"), std::string::npos) << missing_text;
  EXPECT_NE(missing_text.find("rest_no_route"), std::string::npos) << missing_text;

  // One 503 is queued before the route returns. The first call uses it up and fails, which also
  // shows that call() does not retry; the second call then reaches the real route.
  site_.script("orlendel-journey-members", {ScriptedReply::status_only(503)});
  site_.restore_route("orlendel-journey-members");
  const auto busy = call("wordpress/orlendel-journey-members",
                         {{"X-Orlendel-Authorization", student_}, {"cohort_id", TextValue{kCurrentCohort}}});
  ASSERT_FALSE(busy.has_value());
  EXPECT_NE(fellgrove::fmt_core_error(busy.error()).find("HTTP 503"), std::string::npos);
  const auto members = read<journey::WordpressJourneyMembersDto>(call(
      "wordpress/orlendel-journey-members", {{"X-Orlendel-Authorization", student_},
                                             {"cohort_id", TextValue{kCurrentCohort}}}));
  EXPECT_EQ(members.members.size(), 11u);  // the administrator and ten students
}

TEST_F(ProgramRequests, ThePartnerClientSignsInRetriesOnceAndNamesAMissingRoute) {
  using namespace fellgrove::wordpress;
  // The member is found by email although the domain is written in capitals.
  auto view = run(authenticate_member(partner_client(), ApiCallContext{&sink_, "user-1"}, "orla@EXAMPLE.org",
                                      fellgrove::SecretString(kAdminPassword)));
  ASSERT_TRUE(view.has_value()) << fellgrove::fmt_core_error(view.error());
  EXPECT_TRUE(view->is_admin);
  EXPECT_EQ(view->access_level, "admin");
  EXPECT_EQ(view->user.display_name, "Orla Venn");
  EXPECT_EQ(view->user.avatar_url, site_.url("/wp-content/uploads/avatars/orla.png"));
  EXPECT_EQ(view->site_url, site_.base_url());

  // The account exists, but its application password is not accepted for a member login. The error
  // must already be the readable message, not the bare status.
  auto refused = run(authenticate_member(partner_client(), ApiCallContext{&sink_, "user-1"}, kStudentLogin,
                                         fellgrove::SecretString(kStudentApplicationPassword)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message,
            "Orlendel member login failed. Use your normal localhost username or email and password.");

  // With a single 503 queued, success is possible only if the client sends the request again. The
  // two recorded attempts, 503 and then 200, show that it did so exactly once.
  site_.script("orlendel-journey-resources", {ScriptedReply::status_only(503)});
  auto retried = run(execute_partner_request(partner_client(), ApiCallContext{&sink_, "user-1"},
                                             "wordpress/orlendel-journey-resources",
                                             {{"X-Orlendel-Authorization", student_},
                                              {"cohort_id", TextValue{kCurrentCohort}}}));
  ASSERT_TRUE(retried.has_value()) << fellgrove::fmt_core_error(retried.error());
  const auto attempts = site_.requests_to("orlendel-journey-resources");
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].status, 503);
  EXPECT_EQ(attempts[1].status, 200);

  site_.remove_route("orlendel-journey-messages");
  auto missing = run(execute_partner_request(partner_client(), ApiCallContext{&sink_, "user-1"},
                                             "wordpress/orlendel-journey-messages",
                                             {{"X-Orlendel-Authorization", student_},
                                              {"cohort_id", TextValue{kCurrentCohort}}}));
  ASSERT_FALSE(missing.has_value());
  // The request returns the raw error, and naming the storage update is a separate step that takes
  // the host name to show in the message.
  EXPECT_EQ(map_partner_route_error(missing.error(), "localhost").message,
            "Seralune community services require the localhost WordPress storage update (version 1.7.0)");
}

}  // namespace
}  // namespace solvenar::partner_site
