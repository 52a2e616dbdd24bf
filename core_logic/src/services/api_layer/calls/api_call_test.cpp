#include "services/api_layer/calls/api_call.hpp"

#include <gtest/gtest.h>

#include "support/api_call_support.hpp"
#include "log/redaction.hpp"
#include "support/json_text.hpp"
#include "support/loopback_http_server.hpp"
#include "support/resident_memory.hpp"
#include "support/time.hpp"

namespace fellgrove::api {
namespace {

using namespace test;
using namespace std::chrono_literals;
using fellgrove::testing::LoopbackHttpServer;
using fellgrove::testing::RecordedRequest;
using fellgrove::testing::ScriptedResponse;
using L = InputLocation;

ScriptedResponse reply(int status, std::string body, std::string content_type = "application/json") {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  if (!content_type.empty()) response.headers = {{"Content-Type", std::move(content_type)}};
  return response;
}

// One endpoint on a loopback server whose answer the test scripts.
class ApiCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definitions_["wordpress/orlendel-journey-week"] =
        definition("GET", server_.url("/wp-json/orl/v1/app/journey/week"),
                   {input("X-Orlendel-Authorization", L::Header, true), input("cohort_id", L::Query, true),
                    input("week_number", L::Query, true)});
    definitions_["test/path"] = definition("DELETE", server_.url("/items/{item_id}"), {input("item_id", L::Path, true)});
    definitions_["test/text"] = definition("GET", server_.url("/text"), {}, ApiResponseMode::Text);
    definitions_["test/binary"] = definition("GET", server_.url("/binary"), {}, ApiResponseMode::BinaryBase64);
    definitions_["test/json"] = definition("GET", server_.url("/json"), {});
  }

  Result<ApiCallOutcome> call(std::string key, ApiInputValues inputs = {}) {
    return run_call(context_, client_, lookup_of(definitions_), std::move(key), std::move(inputs));
  }
  Result<ApiCallOutcome> call_with(const http::HttpClient& client, std::string key, ApiInputValues inputs = {}) {
    return run_call(context_, client, lookup_of(definitions_), std::move(key), std::move(inputs));
  }

  // Every call here answers with `next_`.
  std::function<ScriptedResponse(const RecordedRequest&)> next_ = [](const RecordedRequest&) {
    return reply(200, R"({"ok":true})");
  };
  LoopbackHttpServer server_{[this](const RecordedRequest& request) { return next_(request); }};
  http::HttpClient client_ = *http::HttpClient::create();
  MemorySink sink_;
  ApiCallContext context_{&sink_, "user-1"};
  std::map<std::string, ApiEndpointDefinition> definitions_;
};

std::string log_mark() { return std::string(kRedactedCredential); }

ApiInputValues week_inputs() {
  return {{"X-Orlendel-Authorization", TextValue{"Basic c2VjcmV0LWxvZ2luOnNlY3JldC1wYXNz"}},
          {"cohort_id", TextValue{"c1"}},
          {"week_number", JsonValue{3}},
          {"undeclared", FileValue{"bytes", "f.bin", std::nullopt}}};
}

TEST_F(ApiCallTest, ASuccessfulCallYieldsTheDecodedBodyAndTwoRecordsWithoutValues) {
  next_ = [](const RecordedRequest&) { return reply(200, R"({"week":3})", "application/json; charset=UTF-8"); };
  auto outcome = call("wordpress/orlendel-journey-week", week_inputs());
  ASSERT_TRUE(outcome.has_value()) << fmt_core_error(outcome.error());
  EXPECT_EQ(outcome->status_code, 200);
  EXPECT_EQ(outcome->content_type, "application/json; charset=UTF-8");
  EXPECT_EQ(std::get<JsonBody>(outcome->body).value, nlohmann::json({{"week", 3}}));
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].target, "/wp-json/orl/v1/app/journey/week?cohort_id=c1&week_number=3");

  auto records = sink_.records();
  ASSERT_EQ(records.size(), 2u);
  const auto& req = records[0];
  const auto& res = records[1];
  std::string correlation = req.attributes["CorrelationID"];
  EXPECT_EQ(correlation.size(), 36u);
  EXPECT_EQ(req.element.element_id, "APIReq-" + correlation);
  EXPECT_EQ(res.element.element_id, "APIRes-" + correlation);
  EXPECT_EQ(req.element.element_type, "APIRequest");
  EXPECT_EQ(res.element.element_type, "APIResponse");
  EXPECT_EQ(req.element.element_topic, "wordpress/orlendel-journey-week");
  EXPECT_EQ(req.element.element_owner_id, "user-1");
  EXPECT_EQ(res.element.element_owner_id, "user-1");
  EXPECT_FALSE(req.element.element_origin.has_value());
  EXPECT_EQ(res.element.element_origin, req.element.element_id);
  EXPECT_NE(req.element.element_revision, res.element.element_revision);
  EXPECT_NE(req.element.element_revision, correlation);
  EXPECT_EQ(req.input_source, "LocalDB");
  EXPECT_EQ(res.input_source, "API");
  EXPECT_EQ(req.element.element_meta_data, R"({"correlation_id":")" + correlation +
                                       R"(","endpoint_key":"wordpress/orlendel-journey-week","redacted":true})");
  EXPECT_EQ(res.element.element_meta_data, R"({"correlation_id":")" + correlation +
                                       R"(","endpoint_key":"wordpress/orlendel-journey-week","redacted":true,)"
                                       R"("request_element_id":"APIReq-)" + correlation + R"("})");
  EXPECT_EQ(req.attributes["Payload"],
            R"({"input_names":["X-Orlendel-Authorization","cohort_id","undeclared","week_number"],)"
            R"("input_types":{"X-Orlendel-Authorization":"string","cohort_id":"string","undeclared":"file",)"
            R"("week_number":"json"},"values_recorded":false})");
  EXPECT_EQ(req.attributes["Method"], "GET");
  EXPECT_EQ(req.attributes["EndpointKey"], "wordpress/orlendel-journey-week");
  EXPECT_TRUE(timefmt::parse_rfc3339(std::string(req.attributes["RequestedAt"])).has_value());
  EXPECT_TRUE(std::string(req.attributes["RequestedAt"]).ends_with("+00:00"));
  EXPECT_EQ(res.attributes["Data"],
            R"({"body_kind":"json","content_type":"application/json; charset=UTF-8","response_body_recorded":false})");
  EXPECT_EQ(res.attributes["StatusCode"], 200);
  EXPECT_EQ(res.attributes["Outcome"], "success");
  EXPECT_TRUE(res.attributes["DurationMs"].is_number_unsigned());
  EXPECT_TRUE(timefmt::parse_rfc3339(std::string(res.attributes["CompletedAt"])).has_value());
  // No input value reaches a record.
  for (const auto& record : records) {
    std::string all = record.attributes.dump() + record.element.element_meta_data.value_or("");
    EXPECT_EQ(all.find("c2VjcmV0"), std::string::npos);
    EXPECT_EQ(all.find("c1\""), std::string::npos);
  }
}

TEST_F(ApiCallTest, UnknownKeysAndARegistryFailureRecordNothing) {
  auto unknown = call("Wordpress/orlendel-journey-week");
  EXPECT_EQ(fmt_core_error(unknown.error()), "Validation error: Unknown API endpoint 'Wordpress/orlendel-journey-week'");
  ApiEndpointLookup broken = [](std::string_view) -> Result<const ApiEndpointDefinition*> {
    return fail(CoreError::validation("Invalid embedded API endpoint 'x.api': Validation error: broken"));
  };
  auto failed = run_call(context_, client_, broken, "test/json", {});
  EXPECT_EQ(failed.error(), CoreError::validation("Invalid embedded API endpoint 'x.api': Validation error: broken"));
  EXPECT_TRUE(sink_.records().empty());
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ApiCallTest, AMissingRequiredInputIsRecordedAsAnErrorWithStatusZero) {
  auto outcome = call("wordpress/orlendel-journey-week", {{"cohort_id", TextValue{"c1"}}});
  EXPECT_EQ(fmt_core_error(outcome.error()),
            "Validation error: Missing required input 'X-Orlendel-Authorization' for endpoint "
            "'wordpress/orlendel-journey-week'");
  auto records = sink_.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].attributes["Outcome"], "error");
  EXPECT_EQ(records[1].attributes["StatusCode"], 0);
  EXPECT_EQ(records[1].attributes["Data"], R"({"response_body_recorded":false})");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ApiCallTest, NonSuccessRepliesQuoteTheRedactedBodyAndRecordTheStatus) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {404, R"({"message":"No route","code":"rest_no_route"})",
       R"(Internal error: API endpoint 'test/json' returned HTTP 404 Not Found: {"code":"rest_no_route","message":"No route"})"},
      {401, R"({"access_token":"abc123","data":[{"token":"t"},{"name":"n"}],"credentials":{"u":"p"},"author":"me"})",
       R"(Internal error: API endpoint 'test/json' returned HTTP 401 Unauthorized: {"access_token":"<redacted>",)"
       R"("author":"me","credentials":"<redacted>","data":[{"token":"<redacted>"},{"name":"n"}]})"},
      {503, "<html>busy</html>", "Internal error: API endpoint 'test/json' returned HTTP 503 Service Unavailable: <html>busy</html>"},
      // A text that is not JSON reaches the page as it came, words and all.
      {502, "<p>Ask ann@example.org about 3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f</p>",
       "Internal error: API endpoint 'test/json' returned HTTP 502 Bad Gateway: <p>Ask ann@example.org about "
       "3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f</p>"},
      {599, "", "Internal error: API endpoint 'test/json' returned HTTP 599 <unknown status code>: "},
      {400, std::string("bad \xff byte"), "Internal error: API endpoint 'test/json' returned HTTP 400 Bad Request: bad \xEF\xBF\xBD byte"},
  };
  for (const auto& c : cases) {
    next_ = [&](const RecordedRequest&) { return reply(c.status, c.body); };
    auto outcome = call("test/json");
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(fmt_core_error(outcome.error()), c.message);
    EXPECT_EQ(sink_.records().back().attributes["StatusCode"], c.status);
    EXPECT_EQ(sink_.records().back().attributes["Outcome"], "error");
  }
}

TEST_F(ApiCallTest, AnUnreadableErrorBodyLeavesTheExcerptEmpty) {
  next_ = [](const RecordedRequest&) {
    auto response = reply(500, R"({"partial":)");
    response.declared_length = 100;
    return response;
  };
  auto outcome = call("test/json");
  EXPECT_EQ(fmt_core_error(outcome.error()), "Internal error: API endpoint 'test/json' returned HTTP 500 Internal Server Error: ");
}

TEST_F(ApiCallTest, ErrorExcerptsAreCutToFourThousandNinetySixCharacters) {
  nlohmann::json big = {{"message", std::string(5000, 'e')}};
  next_ = [&](const RecordedRequest&) { return reply(422, big.dump()); };
  auto outcome = call("test/json");
  std::string prefix = "API endpoint 'test/json' returned HTTP 422 Unprocessable Content: ";
  ASSERT_TRUE(outcome.error().message.starts_with(prefix));
  EXPECT_EQ(outcome.error().message.size(), prefix.size() + 4096);
}

TEST_F(ApiCallTest, AHugeErrorBodyLeavesMemoryFlatAndFailsWithTheUsualText) {
  next_ = [](const RecordedRequest&) {
    ScriptedResponse response;
    response.status = 500;
    response.generated_body_size = 200u << 20;
    return response;
  };
  fellgrove::testing::PeakResidentWatch memory;
  auto outcome = call("test/json");
  EXPECT_LT(memory.rise(), 64u << 20);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(fmt_core_error(outcome.error()),
            "Internal error: API endpoint 'test/json' returned HTTP 500 Internal Server Error: " +
                std::string(kErrorExcerptChars, 'x'));
}

TEST_F(ApiCallTest, AReplyOfDenseValuesIsRefusedWithoutBuildingThem) {
  // 16 MiB of empty objects: as values they would take more than half a gigabyte.
  std::string body = "[{}";
  body.reserve(16u << 20);
  while (body.size() + 4 < (16u << 20)) body += ",{}";
  body += "]";
  next_ = [&](const RecordedRequest&) { return reply(200, body); };
  fellgrove::testing::PeakResidentWatch memory;
  auto outcome = call("test/json");
  EXPECT_LT(memory.rise(), 8 * body.size());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(fmt_core_error(outcome.error()),
            fmt::format("Internal error: Failed to parse JSON response from 'test/json': {}",
                        json::json_cost_error(body.size())));
}

TEST_F(ApiCallTest, CredentialsThatTheReplyEchoesNeverLeaveTheCall) {
  // "secret-login:secret-pass" in Base64, with and without padding; the password alone in Base64.
  const std::string authorization = "Basic c2VjcmV0LWxvZ2luOnNlY3JldC1wYXNz";
  struct Case {
    std::string key;
    ApiInputValues inputs;
    std::string body;
  };
  definitions_["test/login"] = definition("POST", server_.url("/login"), {input("login", L::Body), input("password", L::Body)});
  const std::vector<Case> cases = {
      {"wordpress/orlendel-journey-week", week_inputs(), "Header was X-Orlendel-Authorization: " + authorization},
      {"wordpress/orlendel-journey-week", week_inputs(),
       R"({"echo":"X-Orlendel-Authorization: )" + authorization + R"(","raw":"c2VjcmV0LWxvZ2luOnNlY3JldC1wYXNz"})"},
      {"wordpress/orlendel-journey-week", week_inputs(), "who: secret-login:secret-pass; pass c2VjcmV0LXBhc3M= end"},
      {"wordpress/orlendel-journey-week", week_inputs(), "bearer token: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig"},
      {"test/login", {{"login", TextValue{"member"}}, {"password", TextValue{"hunter2-Pw"}}},
       "login=member&password=hunter2-Pw"},
  };
  for (const auto& c : cases) {
    next_ = [&](const RecordedRequest&) { return reply(401, c.body, "text/plain"); };
    auto outcome = call(c.key, c.inputs);
    ASSERT_FALSE(outcome.has_value());
    const std::string text = fmt_core_error(outcome.error());
    for (std::string_view secret : {"c2VjcmV0LWxvZ2luOnNlY3JldC1wYXNz", "secret-pass", "c2VjcmV0LXBhc3M",
                                    "eyJhbGciOiJIUzI1NiJ9", "hunter2-Pw"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    EXPECT_NE(text.find(log_mark()), std::string::npos) << text;
    EXPECT_EQ(sink_.records().back().attributes["StatusCode"], 401);
  }
}

TEST_F(ApiCallTest, SuccessBodiesAreBoundedAtSixtyFourMebibytes) {
  next_ = [](const RecordedRequest& request) {
    ScriptedResponse response;
    response.headers = {{"Content-Type", "text/plain"}};
    response.generated_body_size = kMaxResponseBodyBytes;
    if (request.target == "/declared-over") response.generated_body_size = kMaxResponseBodyBytes + 1;
    if (request.target == "/undeclared-over") {
      response.generated_body_size = kMaxResponseBodyBytes + 1;
      response.omit_content_length = true;
    }
    return response;
  };
  definitions_["test/exact"] = definition("GET", server_.url("/exact"), {}, ApiResponseMode::Text);
  definitions_["test/declared-over"] = definition("GET", server_.url("/declared-over"), {}, ApiResponseMode::Text);
  definitions_["test/undeclared-over"] = definition("GET", server_.url("/undeclared-over"), {}, ApiResponseMode::Text);

  auto exact = call("test/exact");
  ASSERT_TRUE(exact.has_value()) << fmt_core_error(exact.error());
  EXPECT_EQ(std::get<TextBody>(exact->body).text.size(), kMaxResponseBodyBytes);
  for (auto key : {"test/declared-over", "test/undeclared-over"}) {
    auto over = call(key);
    ASSERT_FALSE(over.has_value()) << key;
    EXPECT_EQ(fmt_core_error(over.error()),
              fmt::format("Validation error: API endpoint '{}' response exceeded the 67108864 byte limit", key));
    EXPECT_EQ(sink_.records().back().attributes["StatusCode"], 0);
  }
}

TEST_F(ApiCallTest, DecodingFollowsTheResponseMode) {
  next_ = [](const RecordedRequest& request) {
    if (request.target == "/binary") return reply(200, std::string("\x00\xff\x10", 3), "audio/mpeg");
    if (request.target == "/text") return reply(200, "caf\xc3\xa9", "text/plain");
    return reply(204, "", "");
  };
  auto binary = call("test/binary");
  ASSERT_TRUE(binary.has_value());
  EXPECT_EQ(std::get<BinaryBody>(binary->body).base64, "AP8Q");
  EXPECT_EQ(std::get<BinaryBody>(binary->body).content_type, "audio/mpeg");
  EXPECT_EQ(sink_.records().back().attributes["Data"],
            R"({"body_kind":"binary_base64","content_type":"audio/mpeg","response_body_recorded":false})");
  auto text = call("test/text");
  EXPECT_EQ(std::get<TextBody>(text->body).text, "caf\xc3\xa9");

  auto empty_json = call("test/json");
  ASSERT_FALSE(empty_json.has_value());
  EXPECT_TRUE(fmt_core_error(empty_json.error())
                  .starts_with("Internal error: Failed to parse JSON response from 'test/json': parse error at line 1"))
      << fmt_core_error(empty_json.error());
  EXPECT_EQ(sink_.records().back().attributes["StatusCode"], 0);

  next_ = [](const RecordedRequest&) { return reply(200, "ok \xc3(", "text/plain"); };
  EXPECT_EQ(fmt_core_error(call("test/text").error()),
            "Internal error: Failed to parse text response from 'test/text': invalid UTF-8 sequence at byte offset 3");
}

TEST_F(ApiCallTest, ADeleteConfirmedWithoutContentSucceeds) {
  next_ = [](const RecordedRequest&) { return reply(204, "", ""); };
  auto deleted = call("test/path", {{"item_id", TextValue{"7"}}});
  ASSERT_TRUE(deleted.has_value()) << fmt_core_error(deleted.error());
  EXPECT_EQ(deleted->status_code, 204);
  EXPECT_TRUE(std::get<JsonBody>(deleted->body).value.is_null());
  EXPECT_EQ(sink_.records().back().attributes["Outcome"], "success");
  next_ = [](const RecordedRequest&) { return reply(200, "not json", "text/plain"); };
  EXPECT_FALSE(call("test/path", {{"item_id", TextValue{"7"}}}).has_value());
}

TEST_F(ApiCallTest, ContentTypeIsKeptOnlyWhenVisibleAscii) {
  next_ = [](const RecordedRequest&) { return reply(200, "{}", "application/json; name=\"caf\xc3\xa9\""); };
  auto outcome = call("test/json");
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->content_type.has_value());
  EXPECT_EQ(sink_.records().back().attributes["Data"],
            R"({"body_kind":"json","content_type":null,"response_body_recorded":false})");
}

TEST(JsonResponseBody, ANulCharacterInsideIsRefusedWrittenRawOrEscaped) {
  struct Case {
    std::string body;
    std::string error;  // empty: the body reads
  };
  const std::string prefix = "Internal error: Failed to parse JSON response from 'test/json': syntax error: ";
  const Case cases[] = {
      {std::string("{\"body\":\"a\0b\"}", 14), prefix + "a NUL byte at offset 10"},
      {R"({"body":"a\u0000b"})", prefix + "an escaped NUL character at offset 10"},
      {R"({"a\u0000":1})", prefix + "an escaped NUL character at offset 3"},
      {R"(["x","\\u0000","\u0000"])", prefix + "an escaped NUL character at offset 16"},
      {R"({"body":"a\\u0000b","n":"\u0001"})", ""},
      {R"({"body":"\u00001"})", prefix + "an escaped NUL character at offset 9"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_api_response_body("test/json", ApiResponseMode::Json, 200, std::nullopt, c.body);
    EXPECT_EQ(decoded ? std::string() : fmt_core_error(decoded.error()), c.error) << c.body;
  }
}

TEST_F(ApiCallTest, JsonNestedBeyondOneHundredTwentyEightLevelsIsRefused) {
  next_ = [](const RecordedRequest&) { return reply(200, std::string(129, '[') + std::string(129, ']')); };
  EXPECT_EQ(fmt_core_error(call("test/json").error()),
            "Internal error: Failed to parse JSON response from 'test/json': nesting deeper than 128 levels");
  next_ = [](const RecordedRequest&) { return reply(200, std::string(128, '[') + std::string(128, ']')); };
  EXPECT_TRUE(call("test/json").has_value());
}

TEST_F(ApiCallTest, TransportFailuresNameTheUrlAsWritten) {
  std::string dead_url;
  {
    LoopbackHttpServer gone([](const RecordedRequest&) { return ScriptedResponse{}; });
    dead_url = gone.url("/items/{item_id}");
  }
  definitions_["test/dead"] = definition("DELETE", dead_url, {input("item_id", L::Path, true)});
  auto outcome = call("test/dead", {{"item_id", TextValue{"42"}}});
  ASSERT_FALSE(outcome.has_value());
  std::string text = fmt_core_error(outcome.error());
  EXPECT_TRUE(text.starts_with("Internal error: API request failed for '" + dead_url + "': ")) << text;
  EXPECT_EQ(sink_.records().back().attributes["StatusCode"], 0);
}

TEST_F(ApiCallTest, TheTimeLimitEndsSlowHeadsAndSlowBodies) {
  // Margins wide enough that a loaded machine still gets the slow body's head inside the limit.
  auto impatient = *http::HttpClient::create({1s, std::nullopt});
  next_ = [](const RecordedRequest& request) {
    ScriptedResponse response = reply(200, R"({"slow":"body"})");
    if (request.target == "/json") {
      response.delay_before_head = 3s;
    } else {
      response.piece_size = 4;
      response.delay_between_pieces = 400ms;
    }
    return response;
  };
  definitions_["test/slow-body"] = definition("GET", server_.url("/slow-body"), {});
  auto head = call_with(impatient, "test/json");
  std::string head_text = fmt_core_error(head.error());
  EXPECT_TRUE(head_text.starts_with("Internal error: API request failed for '" + server_.url("/json") + "': ")) << head_text;
  EXPECT_NE(head_text.find("timed out"), std::string::npos);

  auto body = call_with(impatient, "test/slow-body");
  std::string body_text = fmt_core_error(body.error());
  EXPECT_TRUE(body_text.starts_with("Internal error: Failed to read response body from 'test/slow-body': ")) << body_text;
}

TEST_F(ApiCallTest, RedirectsLeaveOnlyWithinTheOrigin) {
  LoopbackHttpServer other([](const RecordedRequest&) { return reply(200, R"({"other":true})"); });
  next_ = [&](const RecordedRequest& request) {
    if (request.target == "/json") return LoopbackHttpServer::redirect("/moved", 308);
    if (request.target == "/away") return LoopbackHttpServer::redirect(other.url("/x"));
    return reply(200, R"({"moved":true})");
  };
  auto followed = call("test/json");
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(std::get<JsonBody>(followed->body).value, nlohmann::json({{"moved", true}}));

  definitions_["test/away"] = definition("GET", server_.url("/away"), {});
  auto refused = call("test/away");
  EXPECT_EQ(fmt_core_error(refused.error()), "Internal error: API endpoint 'test/away' returned HTTP 302 Found: ");
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(ApiCallTest, PathValuesCannotLeaveTheirSegment) {
  next_ = [](const RecordedRequest&) { return reply(200, "{}"); };
  ASSERT_TRUE(call("test/path", {{"item_id", TextValue{"../../admin"}}}).has_value());
  EXPECT_EQ(server_.requests().back().target, "/items/..%2F..%2Fadmin");
  auto dots = call("test/path", {{"item_id", TextValue{".."}}});
  EXPECT_EQ(fmt_core_error(dots.error()),
            "Validation error: Invalid value for path input 'item_id': a path segment must not be empty, '.' or '..'");
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(sink_.records().size(), 4u);
}

TEST_F(ApiCallTest, AFailedRecordWriteReplacesTheResult) {
  sink_.fail_on_insert(1);
  EXPECT_EQ(call("test/json").error(), CoreError::storage("disk full"));
  EXPECT_TRUE(server_.requests().empty());

  MemorySink second_fails;
  second_fails.fail_on_insert(2);
  auto outcome = run_call({&second_fails, std::nullopt}, client_, lookup_of(definitions_), "test/json", {});
  EXPECT_EQ(outcome.error(), CoreError::storage("disk full"));
  EXPECT_EQ(server_.requests().size(), 1u);  // the request took effect all the same
  ASSERT_EQ(second_fails.records().size(), 1u);
  EXPECT_FALSE(second_fails.records()[0].element.element_owner_id.has_value());
}

}  // namespace
}  // namespace fellgrove::api
