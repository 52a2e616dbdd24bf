/*
 * Runs the membership commands by name against a scripted partner site and checks the reply text,
 * the requests the site received, the log lines and the stored records. A test scripts the site
 * with `site.answer`, saves a sign-in where the command reads one, and then goes through
 * `with_session`, or through `call` when the session token itself is in question. Saving has to
 * come before a saved sign-in or an avatar change, which otherwise end in null or a refusal. The
 * `PartnerClientOfACommand` tests use no fixture and build a `StateRegistry` of their own.
 */
#include "commands/membership/membership_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "commands/partner/partner_calls.hpp"
#include "commands/membership/tests/partner_command_fixture.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "support/encoding.hpp"

namespace solvenar {
namespace {

using namespace testing;
using fellgrove::LogLevel;

// The blanks at both ends are the point: a command that trimmed the password as it trims the login
// would fail the comparisons made with this value.
constexpr std::string_view kPassword = "  Zebra-Secret-Pass-9 ";

// The value of one text part of a multipart body, or none.
std::optional<std::string> part(const std::string& body, std::string_view name) {
  // The blank line is part of the searched text, so a part that carries a further header, or a
  // file name after its name, is not found and gives none.
  const std::string head = "Content-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n";
  const auto at = body.find(head);
  if (at == std::string::npos) return std::nullopt;
  const auto start = at + head.size();
  // The value ends at the line break before the next boundary, so a value that itself held a line
  // break and two dashes would be cut there. With no boundary after it, the rest of the body is
  // returned.
  return body.substr(start, body.find("\r\n--", start) - start);
}

// The site's own shape, which differs from the view in `expected_view`: the id is the text "17"
// and becomes the number 17, the roles stand beside the user and move into it, and the picture's
// address is taken out of `avatar_urls`.
ScriptedResponse member_reply() {
  return json_reply(200, R"({"authenticated":true,"user":{"id":"17","displayName":"Ann","email":"ann@example.org",)"
                         R"("avatar_urls":{"96":"https://www.orlendel.example/a96.png"}},"roles":["subscriber"]})");
}

// Fixture for the command tests; it adds the saving step and the expected view to what
// `PartnerCommandTest` provides.
struct MembershipCommands : PartnerCommandTest {
  Reply save(std::string login, std::string password) {
    return with_session("save_wordpress_member_credentials", {{"login", login}, {"password", password}});
  }
  std::string expected_view(std::string_view source) const {
    return R"({"authenticated":true,"siteUrl":")" + site.base_url() +
           R"(","user":{"id":17,"displayName":"Ann","email":"ann@example.org","roles":["subscriber"],)"
           R"("avatarUrl":"https://www.orlendel.example/a96.png"},"isAdmin":false,"accessLevel":"workbook-student",)"
           R"("source":")" + std::string(source) +
           R"(","message":"WordPress member access verified through the Orlendel member endpoint."})";
  }
};

TEST_F(MembershipCommands, ATypedSignInAnswersTheViewAndSavesNothing) {
  site.answer([](const RecordedRequest&) { return member_reply(); });
  const Reply signed_in = with_session("authenticate_wordpress_member", {{"login", " ann "}, {"password", kPassword}});
  ASSERT_TRUE(signed_in.ok) << signed_in.body;
  EXPECT_EQ(signed_in.body, expected_view("orl-app-member-endpoint"));
  // Compared as parsed JSON, so key order is free here. The login has lost its blanks and the
  // password has kept them.
  EXPECT_EQ(nlohmann::json::parse(site.requests().at(0).body),
            nlohmann::json({{"login", "ann"}, {"password", kPassword}}));
  // Null is a successful answer meaning that no sign-in is saved, which shows that the typed one
  // before it stored nothing.
  const Reply saved = with_session("authenticate_saved_wordpress_member");
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.body, "null");
  // Still the one request of the typed sign-in: with nothing saved, the second command never
  // reaches the site.
  EXPECT_EQ(site.requests().size(), 1u);
  const auto log = lines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].message.starts_with("Authenticate Solvenar App WordPress member completed in ")) << log[0].message;
  EXPECT_TRUE(log[1].message.starts_with("Authenticate saved Solvenar App WordPress member completed in "));
}

// Two refusals at different stages: a missing argument leaves no log line, while a wrong session
// token leaves one error line. Neither reaches the site.
TEST_F(MembershipCommands, RefusedArgumentsAndLostSessionsSendNothing) {
  const Reply missing = with_session("authenticate_wordpress_member", {{"login", "ann"}});
  EXPECT_EQ(missing.body,
            "invalid args `password` for command `authenticate_wordpress_member`: command "
            "authenticate_wordpress_member missing required key password");
  EXPECT_TRUE(lines().empty());
  // All the avatar's arguments are present, so the refusal can come only from the token.
  const Reply stale = call("update_wordpress_member_avatar", {{"sessionToken", "not-the-token"}, {"fileName", "a"},
                                                              {"contentType", "b"}, {"avatarBase64", "c"}});
  EXPECT_EQ(stale.body, "Security error: Invalid session token");
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(lines()[0].level, LogLevel::Error);
  EXPECT_TRUE(lines()[0].message.ends_with(": Security error: Invalid session token")) << lines()[0].message;
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(MembershipCommands, ASavedSignInRoundTripsTheTrimmedLoginAndTheExactPassword) {
  // A tab and blanks surround the login; the request and the reply below both show it without
  // them.
  ASSERT_TRUE(save(" \tann@example.org ", std::string(kPassword)).ok);
  site.answer([](const RecordedRequest&) { return member_reply(); });
  const Reply signed_in = with_session("authenticate_saved_wordpress_member");
  ASSERT_TRUE(signed_in.ok) << signed_in.body;
  EXPECT_EQ(signed_in.body, R"({"login":"ann@example.org","access":)" + expected_view("orl-app-member-endpoint") + "}");
  EXPECT_EQ(nlohmann::json::parse(site.requests().at(0).body),
            nlohmann::json({{"login", "ann@example.org"}, {"password", kPassword}}));
}

TEST_F(MembershipCommands, SavingChecksFirstAndReplacesTheEarlierCredential) {
  ASSERT_TRUE(save("first", "one").ok);
  // A login of blanks alone is empty once trimmed, and is refused.
  EXPECT_EQ(save("  ", "pw").body, "Validation error: WordPress email or username is required");
  // A password of blanks alone is refused too, although the blanks around a real password are
  // kept.
  EXPECT_EQ(save("second", " \t ").body, "Validation error: WordPress password is required");
  site.answer([](const RecordedRequest&) { return member_reply(); });
  ASSERT_TRUE(with_session("authenticate_saved_wordpress_member").ok);
  // The two refused saves must have left the first credential whole, neither half replaced nor
  // removed.
  EXPECT_EQ(nlohmann::json::parse(site.requests().back().body), nlohmann::json({{"login", "first"}, {"password", "one"}}));
  ASSERT_TRUE(save("second", "two").ok);
  const Reply again = with_session("authenticate_saved_wordpress_member");
  EXPECT_TRUE(again.body.starts_with(R"({"login":"second",)")) << again.body;
  // Saving over an earlier sign-in leaves one stored element, not one for each save.
  EXPECT_EQ(storage->list_elements_by_type("CloudCredential")->size(), 1u);
}

TEST_F(MembershipCommands, AFailedSavedSignInKeepsTheCredential) {
  ASSERT_TRUE(save("ann", "pw").ok);
  site.answer([](const RecordedRequest&) { return json_reply(401, R"({"code":"invalid_login"})"); });
  const Reply refused = with_session("authenticate_saved_wordpress_member");
  // The text shows each layer's wrapping, from the HTTP status and body at the end to the
  // sign-in's own prefix at the front.
  EXPECT_EQ(refused.body,
            "Security error: Orlendel member login failed: Internal error: Orlendel WordPress request "
            "'wordpress/orlendel-member' failed: Internal error: API endpoint 'wordpress/orlendel-member' returned "
            "HTTP 401 Unauthorized: {\"code\":\"invalid_login\"}");
  // The site now accepts, and the sign-in succeeds without a new save, so the 401 did not cost the
  // member the credential.
  site.answer([](const RecordedRequest&) { return member_reply(); });
  EXPECT_TRUE(with_session("authenticate_saved_wordpress_member").ok);
}

TEST_F(MembershipCommands, TheSavedLoginIsReadWithoutThePartnerSite) {
  EXPECT_EQ(with_session("load_saved_wordpress_member_login").body, "null");
  ASSERT_TRUE(save("  ann@example.org ", "pw").ok);
  EXPECT_EQ(with_session("load_saved_wordpress_member_login").body, "\"ann@example.org\"");
  // No answer was scripted in this test; the login comes out of the store alone, both before and
  // after the save.
  EXPECT_TRUE(site.requests().empty());
  ASSERT_TRUE(with_session("clear_wordpress_member_credentials").ok);
  EXPECT_EQ(with_session("load_saved_wordpress_member_login").body, "null");
}

TEST_F(MembershipCommands, APrewarmSendsTheSiteNothingAndIsNoPartnerCall) {
  site.answer([](const RecordedRequest&) { return member_reply(); });
  ASSERT_TRUE(with_session("authenticate_wordpress_member", {{"login", "ann"}, {"password", kPassword}}).ok);
  // Both counts are taken after the first sign-in and before the prewarm. A record or log line
  // made by the prewarm would therefore push the later totals past the one that the second sign-in
  // adds.
  const auto records = storage->list_elements_by_type("APIRequest")->size();
  const auto logged = lines().size();
  const Reply warmed = with_session("prewarm_wordpress_connection");
  ASSERT_TRUE(warmed.ok) << warmed.body;
  EXPECT_EQ(warmed.body, "null");
  // The next call is the site's second request.
  ASSERT_TRUE(with_session("authenticate_wordpress_member", {{"login", "ann"}, {"password", kPassword}}).ok);
  EXPECT_EQ(site.requests().size(), 2u);
  EXPECT_EQ(storage->list_elements_by_type("APIRequest")->size(), records + 1);
  EXPECT_EQ(lines().size(), logged + 1);  // the second sign-in's timing line alone
  // Although nothing is sent to the site, the command still demands a valid session.
  EXPECT_FALSE(call("prewarm_wordpress_connection", {{"sessionToken", "not-a-session"}}).ok);
}

TEST_F(MembershipCommands, ClearingRemovesTheSavedSignInAndIsHarmlessTwice) {
  ASSERT_TRUE(save("ann", "pw").ok);
  // The first call removes the credential and the second finds none; both answer null, so a caller
  // need not check whether anything was saved.
  EXPECT_EQ(with_session("clear_wordpress_member_credentials").body, "null");
  EXPECT_EQ(with_session("clear_wordpress_member_credentials").body, "null");
  EXPECT_EQ(with_session("authenticate_saved_wordpress_member").body, "null");
  EXPECT_TRUE(site.requests().empty());
  // Finding nothing saved is logged as completed, not as failed.
  EXPECT_TRUE(lines().back().message.starts_with("Authenticate saved Solvenar App WordPress member completed in "));
}

TEST_F(MembershipCommands, ThePasswordResetPageOpensWithoutASession) {
  // The arguments are an empty object, without a session token, and the command still runs.
  const Reply opened = call("open_wordpress_password_reset", nlohmann::json::object());
  EXPECT_EQ(opened.body, "null");
  // Comparing the whole list also proves that the page was opened once.
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://www.orlendel.example/my-account/lost-password/"});
  shell.refuse = true;
  EXPECT_EQ(call("open_wordpress_password_reset", nlohmann::json::object()).body,
            "Unable to open the default browser: no browser here");
  EXPECT_TRUE(lines().back().message.starts_with("Open Solvenar App WordPress password reset failed in "));
}

TEST_F(MembershipCommands, TheAvatarTravelsAsMultipartPartsWithTheSavedSignIn) {
  nlohmann::json avatar = {{"fileName", " me.png "}, {"contentType", ""}, {"avatarBase64", "  iVBORw0KGgo= \n"}};
  // The picture is valid here, so the refusal comes from the missing sign-in.
  EXPECT_EQ(with_session("update_wordpress_member_avatar", avatar).body,
            "Security error: Saved WordPress credentials are required to update avatar");
  ASSERT_TRUE(save(" ann ", std::string(kPassword)).ok);
  nlohmann::json blank = avatar;
  // With a sign-in now saved, a picture of blanks alone is the only thing left to refuse, and it
  // is refused before a request goes out.
  blank["avatarBase64"] = " \t ";
  EXPECT_EQ(with_session("update_wordpress_member_avatar", blank).body, "Validation error: Avatar image is required");
  EXPECT_TRUE(site.requests().empty());

  // The 503 uses up the first attempt and the retry gets the member's reply, which is why two
  // requests are expected below.
  site.answer_in_turn({json_reply(503, "{}"), member_reply()});
  const Reply updated = with_session("update_wordpress_member_avatar", avatar);
  ASSERT_TRUE(updated.ok) << updated.body;
  EXPECT_EQ(updated.body, expected_view("orl-avatar-endpoint"));
  ASSERT_EQ(site.requests().size(), 2u);
  // The last request is the retry, so the checks that follow also prove that the repeated request
  // carries its header and its parts in full.
  const auto request = site.requests().back();
  EXPECT_EQ(request.target, "/wp-json/orl/v1/member/avatar");
  // The header is built from the trimmed login and the untrimmed password, joined by a colon
  // before encoding.
  EXPECT_EQ(request.header("X-Orlendel-Authorization"),
            "Basic " + fellgrove::encoding::base64_encode("ann:" + std::string(kPassword)));
  EXPECT_EQ(part(request.body, "login"), "ann");
  EXPECT_EQ(part(request.body, "password"), std::string(kPassword));
  EXPECT_EQ(part(request.body, "fileName"), "me.png");
  // An empty content type still travels as a part of its own: the helper returns an empty text
  // here, where a missing part would give none.
  EXPECT_EQ(part(request.body, "contentType"), "");
  // The blanks and the line break around the encoded picture are gone, and its padding sign is
  // kept.
  EXPECT_EQ(part(request.body, "avatarBase64"), "iVBORw0KGgo=");
}

// Unlike a refused sign-in, a refused picture gets no "member login failed" prefix; the executor's
// error is passed on as it stands.
TEST_F(MembershipCommands, AnAvatarRefusalIsTheExecutorsText) {
  ASSERT_TRUE(save("ann", "pw").ok);
  site.answer([](const RecordedRequest&) { return json_reply(415, R"({"code":"bad_image"})"); });
  EXPECT_EQ(with_session("update_wordpress_member_avatar",
                         {{"fileName", "a.gif"}, {"contentType", "image/gif"}, {"avatarBase64", "R0lG"}})
                .body,
            "Internal error: Orlendel WordPress request 'wordpress/orlendel-avatar' failed: Internal error: API "
            "endpoint 'wordpress/orlendel-avatar' returned HTTP 415 Unsupported Media Type: {\"code\":\"bad_image\"}");
}

TEST_F(MembershipCommands, AnAvatarReplyThatIsNotJsonIsRefusedUnderItsLabel) {
  ASSERT_TRUE(save("ann", "pw").ok);
  // In text mode the 200 reply is not refused for its form earlier on, so it gets as far as the
  // avatar's own JSON check, whose message is expected below.
  edit_partner_definitions([](fellgrove::api::ApiEndpointRegistry& endpoints) {
    endpoints.at("wordpress/orlendel-avatar").response_mode = fellgrove::api::ApiResponseMode::Text;
  });
  site.answer([](const RecordedRequest&) { return json_reply(200, "<p>saved</p>"); });
  EXPECT_EQ(with_session("update_wordpress_member_avatar",
                         {{"fileName", "a.png"}, {"contentType", "image/png"}, {"avatarBase64", "iVBO"}})
                .body,
            "Validation error: Orlendel avatar response was not JSON");
}

TEST_F(MembershipCommands, ThePasswordReachesNoLogLineCallRecordOrStoredFile) {
  const std::string password = "Zebra-Secret-Pass-9";
  // The site fails each call, so that the error paths and the retries, which log and record the
  // most, are searched as well.
  site.answer([](const RecordedRequest&) { return json_reply(500, R"({"code":"down"})"); });
  with_session("authenticate_wordpress_member", {{"login", "ann"}, {"password", password}});
  ASSERT_TRUE(save("ann", password).ok);
  with_session("authenticate_saved_wordpress_member");
  with_session("update_wordpress_member_avatar", {{"fileName", "a"}, {"contentType", "b"}, {"avatarBase64", "c"}});
  // Three commands call the site and each is tried twice, which gives 3 x 2 = 6 requests.
  EXPECT_GE(site.requests().size(), 6u);
  // Guards the searches below: without records, finding no password in the store would prove
  // nothing.
  EXPECT_FALSE(storage->list_elements_by_type("APIRequest")->empty());
  // The encoded pair is searched for as well, because it gives the password away to anyone who
  // decodes it, and a search for the plain text would miss it.
  const std::string authorization = fellgrove::encoding::base64_encode("ann:" + password);
  for (const auto& line : lines()) {
    EXPECT_EQ(line.message.find(password), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find(authorization), std::string::npos) << line.message;
  }
  const std::string files = stored_bytes();
  EXPECT_EQ(files.find(password), std::string::npos);
  EXPECT_EQ(files.find(authorization), std::string::npos);
  EXPECT_NE(files.find("wordpress/orlendel-avatar"), std::string::npos);  // the records are there
}

}  // namespace
}  // namespace solvenar

namespace solvenar {
namespace {

// Works on a `CommandCall` directly instead of through the fixture, because the arguments have to
// be looked at after the command has run.
TEST_F(MembershipCommands, TheTypedPasswordLeavesTheArgumentsForAWipingBuffer) {
  site.answer([](const RecordedRequest&) { return member_reply(); });
  // The sign-in is a coroutine and the save a plain function, so the pair passes through both
  // branches below.
  for (const char* name : {"authenticate_wordpress_member", "save_wordpress_member_credentials"}) {
    SCOPED_TRACE(name);
    const CommandSpec& spec = *command_registry().find(name);
    auto taken = CommandCall::take(spec, {{"login", "ann"}, {"password", kPassword}, {"sessionToken", token}}, states,
                                   &shell);
    ASSERT_TRUE(taken);
    // The session is checked and attached by hand, since nothing else does it when a body is
    // called directly.
    auto checked = require_session_check()(states, token);
    ASSERT_TRUE(checked);
    taken->set_session(std::move(*checked));
    // Optional because the coroutine fills it in later; if it ended without a result, the check
    // below reports "no result".
    std::optional<CommandResult> result;
    if (spec.body != nullptr) {
      result = spec.body(*taken);
    } else {
      // The loop lives only for this command. `run` returns once the coroutine has no work left,
      // so the captured references outlive their use.
      asio::io_context loop;
      asio::co_spawn(loop, [&]() -> asio::awaitable<void> { result = co_await spec.async_body(*taken); },
                     asio::detached);
      loop.run();
    }
    ASSERT_TRUE(result && *result) << (result ? result->error() : "no result");
    // The arguments' own copy of the text, read as a plain text of the same key.
    EXPECT_EQ((*taken)[TextArg{"password"}], "");
  }
}

TEST(PartnerClientOfACommand, JoinsTheSharedClientTheBuiltInDefinitionsAndTheConfiguredSite) {
  StateRegistry states;
  auto http = fellgrove::wordpress::new_partner_site_state(fellgrove::AppConfig{});
  ASSERT_TRUE(http.has_value());
  states.manage(std::string(state_key::partner_site), *http);
  static constexpr std::string_view kStates[] = {state_key::partner_site};
  // The probe has a name and a state list but no body; only taking the call and reading its states
  // is tested.
  const CommandSpec spec{.name = "probe", .states = kStates};
  auto call = CommandCall::take(spec, nlohmann::json::object(), states, nullptr);
  ASSERT_TRUE(call.has_value()) << call.error();
  auto client = partner_client_of(*call);
  ASSERT_TRUE(client.has_value()) << fellgrove::fmt_core_error(client.error());
  EXPECT_EQ(client->site.address, "https://www.orlendel.example");
  EXPECT_EQ(client->site.domain, "orlendel.example");
  auto member = client->endpoints("wordpress/orlendel-member");
  ASSERT_TRUE(member.has_value() && *member != nullptr);
  EXPECT_EQ((*member)->url, "https://www.orlendel.example/wp-json/orl/v1/member/login");
}

// An object of the client's own type is registered under the key the test above uses. The test
// expects an error that names the state and the command, not that client.
TEST(PartnerClientOfACommand, IsNeverAClientRegisteredInPlaceOfTheConfiguredState) {
  StateRegistry states;
  auto http = fellgrove::http::HttpClient::create();
  ASSERT_TRUE(http.has_value());
  states.manage(std::string(state_key::partner_site),
                std::make_shared<fellgrove::wordpress::PartnerClient>(fellgrove::wordpress::PartnerClient{
                    *http, fellgrove::api::ApiEndpointLookup{}, fellgrove::PartnerSite{}}));
  static constexpr std::string_view kStates[] = {state_key::partner_site};
  const CommandSpec spec{.name = "probe", .states = kStates};
  auto call = CommandCall::take(spec, nlohmann::json::object(), states, nullptr);
  ASSERT_TRUE(call.has_value()) << call.error();
  auto client = partner_client_of(*call);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(fellgrove::fmt_core_error(client.error()),
            "Internal error: state journalHttpState is not available to command probe");
}

TEST_F(MembershipCommands, EveryPartnerCallIsRecordedInTheStoreForTheSessionsUser) {
  // Needed by the second and third cases, which sign in with the saved credential.
  ASSERT_TRUE(save("ann", "pw").ok);
  const std::string posts = nlohmann::json::array({{{"id", 1},
                                                    {"slug", "one"},
                                                    {"link", site.url("/one/")},
                                                    {"date", "2026-03-01T08:00:00"},
                                                    {"modified", "2026-03-01T08:00:00"},
                                                    {"title", {{"rendered", "One"}}},
                                                    {"content", {{"rendered", "<p>Body.</p>"}}}}})
                                .dump();
  // One script serves all the cases: targets containing "/posts" get the journal's post and the
  // others the member's reply, which suits the sign-ins and the picture alike.
  site.answer([posts](const RecordedRequest& request) {
    if (request.target.find("/posts") == std::string::npos) return member_reply();
    return json_reply(200, posts);
  });
  const struct {
    std::string_view command;
    nlohmann::json args;
    std::string_view endpoint;
  } kCases[] = {
      {"authenticate_wordpress_member", {{"login", "ann"}, {"password", "pw"}}, "wordpress/orlendel-member"},
      {"authenticate_saved_wordpress_member", nlohmann::json::object(), "wordpress/orlendel-member"},
      {"update_wordpress_member_avatar",
       {{"fileName", "a.png"}, {"contentType", "image/png"}, {"avatarBase64", "iVBO"}},
       "wordpress/orlendel-avatar"},
      {"load_solvenar_app_journal", nlohmann::json::object(), "wordpress/orlendel-posts"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    // Counts the session user's elements of one type whose topic is the case's endpoint, so
    // records of another owner or endpoint do not hide a missing one.
    const auto count = [&](std::string_view type) {
      auto owned = storage->list_elements_by_owner_and_type(user_id, type);
      EXPECT_TRUE(owned.has_value());
      // Written as `ptrdiff_t` because the lambda's return type is deduced, and both returns must
      // agree with what `count_if` gives.
      if (!owned) return std::ptrdiff_t{0};
      return std::ranges::count_if(*owned, [&](const fellgrove::Element& e) { return e.element_topic == c.endpoint; });
    };
    // Earlier cases leave their records behind. The first two share an endpoint, so the second
    // starts at one request and must end at two; only the difference can be checked.
    const auto requests = count("APIRequest");
    const auto responses = count("APIResponse");
    const Reply reply = with_session(c.command, c.args);
    EXPECT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(count("APIRequest"), requests + 1);
    EXPECT_EQ(count("APIResponse"), responses + 1);
  }
}

}  // namespace
}  // namespace solvenar
