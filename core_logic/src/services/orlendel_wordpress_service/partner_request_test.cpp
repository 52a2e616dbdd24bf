/*
 * Drives execute_partner_request against a scripted local site and then checks the helper
 * functions that its decisions and messages rest on. Each request test scripts the site's answers,
 * runs the coroutine to its end, and compares the outcome with two independent counts: what
 * arrived at the site, and what the call sink recorded. The sink counts an attempt even when no
 * connection was made, so it is the only witness for an unreachable site. The plain tests after
 * the fixture's pin the error texts that decide on a retry, the missing-route message, the
 * authorization value and the alias lookup in replies.
 */
#include "services/orlendel_wordpress_service/partner_request.hpp"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "services/orlendel_wordpress_service/partner_authorization.hpp"
#include "services/orlendel_wordpress_service/partner_errors.hpp"
#include "services/orlendel_wordpress_service/reply_fields.hpp"
#include "services/orlendel_wordpress_service/tests/partner_test_site.hpp"
#include "support/encoding.hpp"

namespace fellgrove::wordpress {
namespace {

using namespace testing;
using api::test::MemorySink;
using namespace std::chrono_literals;

constexpr std::string_view kWeek = "wordpress/orlendel-journey-week";

// A complete set of inputs for the week endpoint, so that a failure in a test comes from the
// scripted site and not from validation. A test that needs an input left out or changed passes its
// own set or overwrites an entry here.
api::ApiInputValues week_inputs() {
  api::ApiInputValues inputs;
  inputs.insert(partner_authorization_header("member@example.org", "pass word"));
  inputs.emplace("cohort_id", api::TextValue{"c1"});
  inputs.emplace("week_number", api::TextValue{"3"});
  return inputs;
}

// GoogleTest builds a new fixture for each test, so the request, arrival and record counts start
// at zero and can be compared as absolute numbers.
class PartnerRequestTest : public ::testing::Test {
 protected:
  // Runs the coroutine to its end on the calling thread's behalf, so the site and the sink can be
  // inspected as soon as it returns. It leaves the repeat rule at its default,
  // AfterTransientFailure.
  Result<api::ApiCallOutcome> send(std::string key = std::string(kWeek), api::ApiInputValues inputs = week_inputs()) {
    return run_to_end(execute_partner_request(site_.client(), {&sink_, "user-1"}, std::move(key), std::move(inputs)));
  }
  PartnerTestSite site_;
  MemorySink sink_;
};

// The 503 is transient, so the second scripted answer is the one that comes back. The site is
// asked for exactly two requests, and both must carry the same target and authorization, which
// shows that the retry's copy of the inputs is complete.
TEST_F(PartnerRequestTest, ATransientFailureIsRetriedOnceAfterFourHundredMilliseconds) {
  site_.answer_in_turn({json_reply(503, R"({"code":"busy"})"), json_reply(200, R"({"week":3})")});
  auto outcome = send();
  ASSERT_TRUE(outcome.has_value()) << fmt_core_error(outcome.error());
  EXPECT_EQ(std::get<api::JsonBody>(outcome->body).value, nlohmann::json({{"week", 3}}));
  const auto arrivals = site_.arrivals();
  ASSERT_EQ(arrivals.size(), 2u);
  // Only a lower bound is checked, because the network and the scheduler can add to the pause but
  // cannot shorten it. The first arrival precedes the 503, so the gap covers the whole delay.
  EXPECT_GE(arrivals[1] - arrivals[0], 400ms);
  // Each attempt is a request of its own, recorded as its own pair.
  EXPECT_EQ(sink_.records().size(), 4u);
  const auto requests = site_.requests();
  EXPECT_EQ(requests[0].target, requests[1].target);
  EXPECT_EQ(requests[0].header("X-Orlendel-Authorization"), requests[1].header("X-Orlendel-Authorization"));
}

// The site drops a reused connection once it has read the request, without a word, as one does
// that closes idle connections; several connections wait in the pool. The request reaches the
// site twice: the first attempt on a pooled connection, the retry 400 ms later on a new one.
TEST_F(PartnerRequestTest, ARequestLostOnAPooledConnectionIsSentAgainOnceOnANewConnection) {
  // More than one idle connection is needed here: a retry that merely took the next pooled one
  // would be dropped as well, since every reused connection is cut.
  constexpr int kPooled = 3;
  struct Warming {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
  };
  // Shared ownership keeps the mutex and the counter alive for as long as the site holds the
  // handler, which captures a copy of this pointer.
  auto warming = std::make_shared<Warming>();
  site_.answer([warming](const RecordedRequest& request) {
    if (request.target == "/warm") {
      // The warm-up requests are held until all have arrived, so each has a connection of its own.
      std::unique_lock lock(warming->mutex);
      ++warming->arrived;
      warming->changed.notify_all();
      // The wait gives up the mutex, so the other warm-ups can come in and count themselves. The
      // third makes the count equal to kPooled and frees them all. The 60 second limit turns a
      // missing warm-up into a failed check instead of a test that hangs.
      warming->changed.wait_for(lock, 60s, [&] { return warming->arrived == kPooled; });
    }
    // The body names the connection that carried the request, so the final outcome can be traced
    // to the attempt that was answered.
    ScriptedResponse response = json_reply(200, fmt::format(R"({{"connection":{}}})", request.connection));
    // Zero bytes means that the connection closes before any of the reply is sent. The count is 1
    // for the warm-ups and for a request on a new connection, so those are answered, while a
    // request on a warmed connection has count 2 and is dropped.
    if (request.on_connection > 1) response.close_after_bytes = 0;
    return response;
  });
  // All warm-ups are started before any is waited for. Waiting inside the loop would deadlock with
  // the handler's hold until its time limit, as it releases none until all three have arrived.
  std::vector<std::future<Result<http::Response>>> warm;
  for (int i = 0; i < kPooled; ++i) {
    warm.push_back(site_.http().send(http::Request(http::Method::Get, site_.url("/warm"))));
  }
  for (auto& reply : warm) ASSERT_TRUE(reply.get().has_value());
  // Three distinct connection numbers prove that each warm-up had its own. Without this check the
  // test could pass with a single pooled connection and prove less than it claims.
  std::set<std::size_t> pooled;
  for (const auto& request : site_.requests()) pooled.insert(request.connection);
  ASSERT_EQ(pooled.size(), std::size_t{kPooled});

  auto outcome = send();
  ASSERT_TRUE(outcome.has_value()) << fmt_core_error(outcome.error());
  const auto requests = site_.requests();
  const auto arrivals = site_.arrivals();
  ASSERT_EQ(requests.size(), kPooled + 2u);  // the warm-ups and the two attempts
  // Requests are kept in order of arrival: indexes 0 to 2 are the warm-ups, 3 is the first attempt
  // and 4 is the retry.
  const auto& first = requests[kPooled];
  const auto& retry = requests[kPooled + 1];
  // Count 2 shows that the first attempt reused a warmed connection, and count 1 that the retry
  // opened a new one although other warmed connections had not been used.
  EXPECT_EQ(first.on_connection, 2u);
  EXPECT_EQ(retry.on_connection, 1u);
  EXPECT_EQ(first.target, retry.target);
  EXPECT_GE(arrivals[kPooled + 1] - arrivals[kPooled], 400ms);
  EXPECT_EQ(std::get<api::JsonBody>(outcome->body).value, nlohmann::json({{"connection", retry.connection}}));
  EXPECT_EQ(sink_.records().size(), 4u);
}

// Both attempts are cut, so the call fails and quotes the lost connection. Exactly two arrivals
// after the warm-up also show that the HTTP client adds no repeat of its own on a connection that
// is lost when reused.
TEST_F(PartnerRequestTest, ARequestThatNeverGetsAnAnswerReachesTheSiteTwice) {
  // The site answers a first request, keeping its connection, then drops every later one unanswered.
  site_.answer([](const RecordedRequest& request) {
    ScriptedResponse response = json_reply(200, "{}");
    if (request.target != "/warm") response.close_after_bytes = 0;
    return response;
  });
  ASSERT_TRUE(site_.http().send(http::Request(http::Method::Get, site_.url("/warm"))).get().has_value());
  auto outcome = send();
  ASSERT_FALSE(outcome.has_value());
  const std::string text = fmt_core_error(outcome.error());
  // Only the fixed part of the text is compared, up to the quote that opens the request's name,
  // because the site's address differs from run to run.
  EXPECT_NE(text.find("failed after one automatic retry. First attempt: Internal error: API request failed for '"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(http::kConnectionLostText), std::string::npos) << text;
  const auto arrivals = site_.arrivals();
  // Index 0 is the warm-up, so the pause lies between arrivals 1 and 2.
  ASSERT_EQ(arrivals.size(), 3u);  // the first request and the two attempts
  EXPECT_GE(arrivals[2] - arrivals[1], 400ms);
}

// The whole text is compared, since callers see it and the transient check reads such texts. Each
// attempt keeps its own status and body, in the order sent, and the second transient failure does
// not start a third attempt.
TEST_F(PartnerRequestTest, TwoTransientFailuresQuoteBothAttemptsAndStopThere) {
  site_.answer_in_turn({json_reply(500, R"({"code":"first"})"), json_reply(502, R"({"code":"second"})")});
  auto outcome = send();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(fmt_core_error(outcome.error()),
            "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-week' failed after one automatic "
            "retry. First attempt: Internal error: API endpoint 'wordpress/orlendel-journey-week' returned HTTP 500 "
            "Internal Server Error: {\"code\":\"first\"}. Retry: Internal error: API endpoint "
            "'wordpress/orlendel-journey-week' returned HTTP 502 Bad Gateway: {\"code\":\"second\"}");
  EXPECT_EQ(site_.requests().size(), 2u);
}

// These statuses are final answers, so a repeat would bring the same refusal. The message then
// says "failed:" with the single cause, without the words about an automatic retry.
TEST_F(PartnerRequestTest, RefusalsAreNotRetried) {
  for (int status : {400, 401, 403, 404}) {
    SCOPED_TRACE(status);
    // Each status gets a site and a sink of its own, so the expected count of one request does not
    // add up over the loop.
    PartnerTestSite site;
    site.answer_in_turn({json_reply(status, R"({"code":"no"})")});
    MemorySink sink;
    auto outcome = run_to_end(execute_partner_request(site.client(), {&sink, "user-1"}, std::string(kWeek), week_inputs()));
    ASSERT_FALSE(outcome.has_value());
    const std::string text = fmt_core_error(outcome.error());
    EXPECT_TRUE(text.starts_with("Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-week' failed: "
                                 "Internal error: API endpoint 'wordpress/orlendel-journey-week' returned HTTP " +
                                 std::to_string(status)))
        << text;
    EXPECT_EQ(site.requests().size(), 1u);
  }
}

// The transient check searches the whole error text, and that text quotes the reply's body. A 400
// whose body mentions "HTTP 429" is therefore repeated, and here the second answer succeeds.
TEST_F(PartnerRequestTest, ATransientMarkerInsideARefusalsBodyCountsAsTransient) {
  site_.answer_in_turn({json_reply(400, R"({"message":"upstream said HTTP 429"})"), json_reply(200, "[]")});
  EXPECT_TRUE(send().has_value());
  EXPECT_EQ(site_.requests().size(), 2u);
}

// Both failures arise while the request is being prepared, so nothing reaches the site. Their
// Validation error is quoted inside the Internal one, and its text holds no transient marker,
// which is why no retry follows.
TEST_F(PartnerRequestTest, AnUnknownEndpointOrAMissingInputFailsWithoutARequestOrARetry) {
  auto unknown = send("wordpress/orlendel-nothing", {});
  EXPECT_EQ(fmt_core_error(unknown.error()),
            "Internal error: Orlendel WordPress request 'wordpress/orlendel-nothing' failed: Validation error: Unknown "
            "API endpoint 'wordpress/orlendel-nothing'");
  auto missing = send(std::string(kWeek), {{"cohort_id", api::TextValue{"c1"}}, {"week_number", api::TextValue{"1"}}});
  EXPECT_EQ(fmt_core_error(missing.error()),
            "Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-week' failed: Validation error: "
            "Missing required input 'X-Orlendel-Authorization' for endpoint 'wordpress/orlendel-journey-week'");
  EXPECT_TRUE(site_.requests().empty());
}

TEST_F(PartnerRequestTest, AnUnreachableSiteIsTransientAndRetriedOnce) {
  // Nothing is expected to listen on port 1, so the connection is refused at once. The scripted
  // site never sees the attempts, and the four sink records, a pair for each, stand for them.
  site_.definitions().at(std::string(kWeek)).url = "https://localhost:1/wp-json/orl/v1/app/journey/week";
  auto outcome = send();
  ASSERT_FALSE(outcome.has_value());
  const std::string text = fmt_core_error(outcome.error());
  EXPECT_NE(text.find("failed after one automatic retry. First attempt: Internal error: API request failed"),
            std::string::npos)
      << text;
  EXPECT_EQ(sink_.records().size(), 4u);
}

// A request the site would keep twice goes out again only when the first attempt never reached
// the site; a 5xx or a connection cut after the request was read may mean the site has it.
TEST_F(PartnerRequestTest, ARequestTheSiteWouldKeepTwiceIsRepeatedOnlyWhenItNeverReachedTheSite) {
  // The fixture's helper uses the default repeat rule, so this one passes OnlyWhenUnsent. It takes
  // the site and the sink as arguments because each block below counts from zero.
  const auto send_once_only = [](PartnerTestSite& site, MemorySink& sink) {
    return run_to_end(execute_partner_request(site.client(), {&sink, "user-1"}, std::string(kWeek), week_inputs(),
                                              PartnerRepeat::OnlyWhenUnsent));
  };
  {
    // The second scripted answer would make a repeat succeed, so a failed outcome with one request
    // proves that the 503 was not repeated.
    PartnerTestSite site;
    site.answer_in_turn({json_reply(503, R"({"code":"busy"})"), json_reply(200, "{}")});
    MemorySink sink;
    auto outcome = send_once_only(site, sink);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_TRUE(fmt_core_error(outcome.error())
                    .starts_with("Internal error: Orlendel WordPress request 'wordpress/orlendel-journey-week' failed: "
                                 "Internal error: API endpoint 'wordpress/orlendel-journey-week' returned HTTP 503"))
        << fmt_core_error(outcome.error());
    EXPECT_EQ(site.requests().size(), 1u);
  }
  {
    // The site reads the request and then cuts the connection. The caller cannot know whether the
    // record was made, so one arrival is the limit.
    PartnerTestSite site;
    site.answer([](const RecordedRequest&) {
      ScriptedResponse response = json_reply(200, "{}");
      response.close_after_bytes = 0;
      return response;
    });
    MemorySink sink;
    EXPECT_FALSE(send_once_only(site, sink).has_value());
    EXPECT_EQ(site.arrivals().size(), 1u);
  }
  {
    // A refused connection proves that nothing was sent, so the repeat is allowed even under this
    // rule. Four records show the two attempts.
    PartnerTestSite site;
    site.definitions().at(std::string(kWeek)).url = "https://localhost:1/wp-json/orl/v1/app/journey/week";
    MemorySink sink;
    auto outcome = send_once_only(site, sink);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_NE(fmt_core_error(outcome.error()).find("failed after one automatic retry."), std::string::npos)
        << fmt_core_error(outcome.error());
    EXPECT_EQ(sink.records().size(), 4u);
  }
}

// The second server has its own port and so is another origin. Following the redirect could carry
// the authorization header there, so the 302 is reported as a failure and the other server must
// have seen no request.
TEST_F(PartnerRequestTest, ARedirectToAnotherOriginIsNotFollowed) {
  fellgrove::testing::LoopbackHttpServer elsewhere([](const RecordedRequest&) { return json_reply(200, "{}"); });
  site_.answer([&](const RecordedRequest&) { return fellgrove::testing::LoopbackHttpServer::redirect(elsewhere.url("/x")); });
  auto outcome = send();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(fmt_core_error(outcome.error()).find("returned HTTP 302 Found"), std::string::npos);
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(PartnerRequestTest, TheAuthorizationHeaderCarriesTheTrimmedLoginAndTheWholePassword) {
  api::ApiInputValues inputs = week_inputs();
  // The set already holds this header from week_inputs, and a plain insert would leave that old
  // value in place.
  inputs.insert_or_assign("X-Orlendel-Authorization",
                          partner_authorization_header(" \tmember@example.org\n", "  pass word ").second);
  ASSERT_TRUE(send(std::string(kWeek), std::move(inputs)).has_value());
  // The search covers the whole header line with its line end, so extra characters after the
  // encoded value would fail it. Spaces around the login are gone, while those around the password
  // are part of what is encoded.
  const std::string expected =
      "X-Orlendel-Authorization: Basic " + encoding::base64_encode(std::string_view("member@example.org:  pass word ")) +
      "\r\n";
  EXPECT_NE(site_.requests().at(0).raw.find(expected), std::string::npos) << site_.requests().at(0).raw;
}

// The status must have three digits within the transient set: 599 counts, while 600, 499 and a
// lone 5 do not. The match is case-sensitive, as the two lower-case texts show.
TEST(TransientPartnerErrors, AreRecognisedByTheirExactTexts) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Internal error: API request failed for 'x': Connection refused", true},
      {"Internal error: Failed to read response body from 'x': timeout", true},
      {"returned HTTP 408 Request Timeout", true},
      {"returned HTTP 425 Too Early", true},
      {"returned HTTP 429 Too Many Requests", true},
      {"returned HTTP 500 Internal Server Error", true},
      {"returned HTTP 599 <unknown status code>", true},
      {"returned HTTP 499", false},
      {"returned HTTP 600", false},
      {"returned http 503", false},
      {"returned HTTP 5", false},
      {"returned HTTP 404 Not Found: {\"code\":\"rest_no_route\"}", false},
      {"api request failed", false},
  };
  for (auto [text, transient] : cases) EXPECT_EQ(is_transient_partner_error(text), transient) << text;
}

// The two time-outs differ on purpose. A connection that timed out was never made, so the request
// is unsent, while an operation that timed out may have delivered it. A lost connection and an
// HTTP status count as sent too.
TEST(UnsentPartnerRequests, AreRecognisedByTheConnectionThatWasNeverMade) {
  const std::pair<std::string_view, bool> cases[] = {
      {"API request failed for 'x': Failed to connect to localhost port 1 after 0 ms: Couldn't connect to server", true},
      {"API request failed for 'x': Could not resolve host: site.invalid", true},
      {"API request failed for 'x': Couldn't resolve host name", true},
      {"Internal error: API request failed for 'x': Connection refused", true},
      {"API request failed for 'x': Operation timed out after 30000 milliseconds with 0 bytes received", false},
      {"API request failed for 'x': Connection timed out after 30000 milliseconds", true},
      {std::string_view(http::kConnectionLostText), false},
      {"returned HTTP 503 Service Unavailable", false},
      {"Failed to read response body from 'x': timeout", false},
  };
  for (auto [text, unsent] : cases) EXPECT_EQ(never_reached_partner(text), unsent) << text;
}

// Both signs are required, the 404 status and the code rest_no_route. Each error in the loop has
// just one of them and must come back unchanged, its kind included.
TEST(PartnerRouteErrors, OnlyAMissingRouteBecomesTheUpdateMessage) {
  const CoreError missing = CoreError::internal("returned HTTP 404 Not Found: {\"code\":\"rest_no_route\"}");
  EXPECT_EQ(map_partner_route_error(missing, "orlendel.example"),
            CoreError::internal("Seralune community services require the orlendel.example WordPress storage update "
                                "(version 1.7.0)"));
  for (const CoreError& kept : {CoreError::internal("returned HTTP 404 Not Found: {\"code\":\"other\"}"),
                                CoreError::validation("rest_no_route without the status")}) {
    EXPECT_EQ(map_partner_route_error(kept, "orlendel.example"), kept);
  }
}

TEST(BasicAuthorization, TrimsTheLoginButNeverThePassword) {
  // Skips the six characters of "Basic " and decodes the rest. A value that is not base64 becomes
  // a visible text, so the comparison fails with a readable message.
  auto decoded = [](const std::string& value) {
    EXPECT_TRUE(value.starts_with("Basic "));
    auto bytes = encoding::base64_decode(std::string_view(value).substr(6));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<not base64>");
  };
  EXPECT_EQ(decoded(basic_authorization_value(" \t\nmember\r\n ", "  secret  ")), "member:  secret  ");
  // An empty password still leaves the colon, which separates the login from the password.
  EXPECT_EQ(decoded(basic_authorization_value("member", "")), "member:");
  EXPECT_EQ(basic_authorization_value("a", "b"), "Basic YTpi");
  auto [name, value] = partner_authorization_header("a", "b");
  EXPECT_EQ(name, "X-Orlendel-Authorization");
  EXPECT_EQ(std::get<api::TextValue>(value).text, "Basic YTpi");
}

// Null and arrays are passed over, but 0, false-like and empty values are real answers: "b" gives
// "0" before "c" is looked at, and the empty "e" wins over "f". An array has no keys, so "0" is
// not taken as an index.
TEST(JsonStringField, TakesTheFirstKeyThatHoldsATextNumberOrBoolean) {
  const auto object = nlohmann::json::parse(R"({"a":null,"b":0,"c":"x","e":"","f":"later","g":true,"h":3.5,"l":[1]})");
  EXPECT_EQ(json_string_field(object, {"a", "b", "c"}), "0");
  EXPECT_EQ(json_string_field(object, {"e", "f"}), "");
  EXPECT_EQ(json_string_field(object, {"l", "g"}), "true");
  EXPECT_EQ(json_string_field(object, {"h"}), "3.5");
  EXPECT_EQ(json_string_field(object, {"missing", "a", "l"}), std::nullopt);
  EXPECT_EQ(json_string_field(nlohmann::json::array({"x"}), {"0"}), std::nullopt);
  EXPECT_EQ(json_string_field(nlohmann::json("text"), {"text"}), std::nullopt);
}

}  // namespace
}  // namespace fellgrove::wordpress
