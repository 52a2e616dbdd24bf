/*
 * Tests the member sign-in at two levels. The MemberLoginReply tests hand JSON text straight to
 * parse_member_login_reply through read and involve no site. The MemberLoginTest tests run
 * authenticate_member against a PartnerTestSite with scripted answers, then check the returned
 * view or error text, and in places the recorded requests.
 */
#include "services/orlendel_wordpress_service/member_login.hpp"

#include <gtest/gtest.h>

#include "services/orlendel_wordpress_service/tests/partner_test_site.hpp"

namespace fellgrove::wordpress {
namespace {

using namespace testing;
using api::test::MemorySink;

constexpr std::string_view kSite = "https://www.orlendel.example";

// A mistyped reply makes json::parse throw and so fails the test, instead of passing as a view of
// defaults.
WordpressMembershipView read(std::string_view reply) {
  return parse_member_login_reply(nlohmann::json::parse(reply), kMemberLoginSource, kSite);
}

// Without a "user" key the whole reply serves as the identity, so both shapes must give equal
// users. The reply carries neither "authenticated" nor an administrator flag, so the view's
// default true and the lone "subscriber" role decide those two fields.
TEST(MemberLoginReply, IdentityAtTheTopLevelReadsLikeIdentityUnderUser) {
  const auto top = read(R"({"id":42,"name":"Ann","user_email":"ann@example.org","roles":["subscriber"],
                            "avatar":"https://x/a.png"})");
  const auto nested = read(R"({"user":{"id":42,"name":"Ann","user_email":"ann@example.org","roles":["subscriber"],
                                       "avatar":"https://x/a.png"}})");
  const WordpressMemberUserView expected{42, "Ann", "ann@example.org", {"subscriber"}, "https://x/a.png"};
  EXPECT_EQ(top.user, expected);
  EXPECT_EQ(nested.user, expected);
  EXPECT_TRUE(top.authenticated);
  EXPECT_FALSE(top.is_admin);
  EXPECT_EQ(top.access_level, "workbook-student");
  EXPECT_EQ(top.site_url, kSite);
  EXPECT_EQ(top.source, "orl-app-member-endpoint");
  EXPECT_EQ(top.message, "WordPress member access verified through the Orlendel member endpoint.");
}

// Fields a row does not mention are expected at their defaults, 0 or an empty text, so each row
// also shows that no alias leaks into another field.
TEST(MemberLoginReply, ReadsEveryFieldUnderItsAliases) {
  struct Case {
    const char* reply;
    std::int64_t id;
    const char* name;
    const char* email;
    const char* avatar;
  };
  // An unusable id passes the search on to the next key: 42.0 is not a JSON integer, so "user_id"
  // gives 7, and "4a2" gives way to "-3". In the sixth row nothing fits, as 9223372036854775808 is
  // one above the signed 64-bit maximum, and the id stays 0. For names an empty text counts as
  // found and hides "name", while null is passed over. Of the avatar sizes, the largest listed
  // wins.
  const Case cases[] = {
      {R"({"ID":7,"display_name":"B","email":"b@x"})", 7, "B", "b@x", ""},
      {R"({"userId":"42","displayName":"C"})", 42, "C", "", ""},
      {R"({"id":42.0,"user_id":7,"username":"d"})", 7, "d", "", ""},
      {R"({"id":"4a2","ID":"-3","user_login":"e"})", -3, "e", "", ""},
      {R"({"id":"+5"})", 5, "", "", ""},
      {R"({"id":"","ID":"+","userId":9223372036854775808,"user_id":"99999999999999999999"})", 0, "", "", ""},
      {R"({"displayName":"","name":"later"})", 0, "", "", ""},
      {R"({"displayName":null,"display_name":"F"})", 0, "F", "", ""},
      {R"({"avatar_url":"https://x/u.png"})", 0, "", "", "https://x/u.png"},
      {R"({"avatar_urls":{"24":"https://x/24.png","96":"https://x/96.png"}})", 0, "", "", "https://x/96.png"},
      {R"({"avatar_urls":{"24":"https://x/24.png","48":"https://x/48.png"}})", 0, "", "", "https://x/48.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto view = read(c.reply);
    EXPECT_EQ(view.user.id, c.id);
    EXPECT_EQ(view.user.display_name, c.name);
    EXPECT_EQ(view.user.email, c.email);
    EXPECT_EQ(view.user.avatar_url, c.avatar);
  }
}

TEST(MemberLoginReply, RolesAndTheAdministratorFlag) {
  struct Case {
    const char* reply;
    std::vector<std::string> roles;
    bool admin;
  };
  // A boolean flag outranks the roles in both directions. "isAdmin":"yes" is no boolean but still
  // hides "is_admin", so the roles decide and give false. An empty top-level list falls back to
  // the user's roles; a list with one usable role does not, so the nested "administrator" is
  // ignored. A "roles" value that is a plain text counts as no roles.
  const Case cases[] = {
      {R"({"roles":[" Administrator ",5,""]})", {"Administrator"}, true},
      {R"({"roles":["ADMIN"]})", {"ADMIN"}, true},
      {R"({"isAdmin":false,"roles":["administrator"]})", {"administrator"}, false},
      {R"({"is_admin":true,"roles":["subscriber"]})", {"subscriber"}, true},
      {R"({"isAdmin":"yes","is_admin":true,"roles":["subscriber"]})", {"subscriber"}, false},
      {R"({"isAdmin":null,"roles":["admin"]})", {"admin"}, true},
      {R"({"roles":[],"user":{"roles":["editor","administrator"]}})", {"editor", "administrator"}, true},
      {R"({"roles":["subscriber"],"user":{"roles":["administrator"]}})", {"subscriber"}, false},
      {R"({"user":{"roles":"administrator"}})", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const auto view = read(c.reply);
    EXPECT_EQ(view.user.roles, c.roles);
    EXPECT_EQ(view.is_admin, c.admin);
    EXPECT_EQ(view.access_level, c.admin ? "admin" : "workbook-student");
  }
}

// A "user" of null still counts as present, so the id and name beside it are ignored, yet the
// top-level roles are read. The text "false" is no boolean and leaves authenticated at its default
// true, a message of 5 is turned into the text "5", and an array as the whole reply gives an empty
// user.
TEST(MemberLoginReply, FlagsAndMessageComeFromTheTopLevel) {
  const auto null_user = read(R"({"user":null,"id":5,"name":"top","roles":["administrator"],"authenticated":false,
                                  "message":5})");
  EXPECT_EQ(null_user.user, (WordpressMemberUserView{0, "", "", {"administrator"}, ""}));
  EXPECT_TRUE(null_user.is_admin);
  EXPECT_FALSE(null_user.authenticated);
  EXPECT_EQ(null_user.message, "5");
  EXPECT_TRUE(read(R"({"authenticated":"false"})").authenticated);
  EXPECT_EQ(read(R"({"message":null})").message, kDefaultMembershipMessage);
  EXPECT_EQ(read(R"({"message":"Welcome"})").message, "Welcome");
  EXPECT_EQ(read("[1,2]").user, WordpressMemberUserView{});
}

// GoogleTest builds a new fixture for each test, so the requests and records seen belong to that
// test alone. The call context holds the address of sink_, which outlives the call because login
// waits for the result.
class MemberLoginTest : public ::testing::Test {
 protected:
  Result<WordpressMembershipView> login(std::string login, std::string password) {
    return run_to_end(authenticate_member(site_.client(), {&sink_, "user-1"}, std::move(login),
                                          SecretString(password)));
  }
  PartnerTestSite site_;
  MemorySink sink_;
};

TEST_F(MemberLoginTest, SendsTheTrimmedLoginAndTheUntouchedPasswordWithoutAuthorization) {
  site_.answer([](const RecordedRequest&) {
    return json_reply(200, R"({"user":{"id":3,"displayName":"Ann"},"roles":["subscriber"]})");
  });
  auto view = login("  ann@example.org \t", "  pass word  ");
  ASSERT_TRUE(view.has_value()) << fmt_core_error(view.error());
  EXPECT_EQ(view->user.display_name, "Ann");
  EXPECT_EQ(view->site_url, site_.base_url());
  // at(0) throws when no request was recorded, which fails the test instead of reading past the
  // end.
  const auto request = site_.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/wp-json/orl/v1/member/login");
  EXPECT_EQ(nlohmann::json::parse(request.body),
            nlohmann::json({{"login", "ann@example.org"}, {"password", "  pass word  "}}));
  EXPECT_FALSE(request.header("X-Orlendel-Authorization").has_value());
  // The search is for "pass word" without its outer spaces, so a trimmed copy of the password in a
  // record would be found as well.
  for (const auto& record : sink_.records()) {
    const std::string all = record.attributes.dump() + record.element.element_meta_data.value_or("");
    EXPECT_EQ(all.find("pass word"), std::string::npos);
  }
}

// Tabs and spaces alone count as blank. The empty request list shows that the checks come before
// the network call.
TEST_F(MemberLoginTest, BlankLoginOrPasswordFailsBeforeAnyRequest) {
  EXPECT_EQ(fmt_core_error(login(" \t ", "secret").error()), "Validation error: WordPress email or username is required");
  EXPECT_EQ(fmt_core_error(login("ann", "   ").error()), "Validation error: WordPress password is required");
  EXPECT_TRUE(site_.requests().empty());
}

// Three answers take three paths: a 401 whose message names application passwords gets the fixed
// advice, a plain 403 keeps the nested text of each layer, and a 503 is transient, so it is sent
// twice before failing.
TEST_F(MemberLoginTest, FailuresBecomeSecurityErrors) {
  site_.answer([](const RecordedRequest&) {
    return json_reply(401, R"({"code":"denied","message":"Application Passwords are not accepted here"})");
  });
  EXPECT_EQ(fmt_core_error(login("ann", "pw").error()),
            "Security error: Orlendel member login failed. Use your normal localhost username or email and password.");

  site_.answer([](const RecordedRequest&) { return json_reply(403, R"({"code":"denied"})"); });
  EXPECT_EQ(fmt_core_error(login("ann", "pw").error()),
            "Security error: Orlendel member login failed: Internal error: Orlendel WordPress request "
            "'wordpress/orlendel-member' failed: Internal error: API endpoint 'wordpress/orlendel-member' returned "
            "HTTP 403 Forbidden: {\"code\":\"denied\"}");

  site_.answer([](const RecordedRequest&) { return json_reply(503, "{}"); });
  const std::string twice = fmt_core_error(login("ann", "pw").error());
  // Only the start is compared, because the rest repeats the texts of both attempts.
  EXPECT_TRUE(twice.starts_with("Security error: Orlendel member login failed: Internal error: Orlendel WordPress "
                                "request 'wordpress/orlendel-member' failed after one automatic retry."))
      << twice;
}

TEST_F(MemberLoginTest, AReplyThatIsNotJsonIsRefusedUnderItsLabel) {
  // In Text mode the body does not arrive as a JsonBody, so the call itself succeeds and the
  // refusal comes from partner_json_body.
  site_.definitions()["wordpress/orlendel-member"].response_mode = api::ApiResponseMode::Text;
  site_.answer([](const RecordedRequest&) { return json_reply(200, "<html>hello</html>"); });
  EXPECT_EQ(fmt_core_error(login("ann", "pw").error()),
            "Security error: Orlendel member login failed: Validation error: Orlendel member response was not JSON");
}

}  // namespace
}  // namespace fellgrove::wordpress
