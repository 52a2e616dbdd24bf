#include "services/api_layer/store/store_call_record_sink.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "services/api_layer/store/api_store_fixture.hpp"
#include "support/api_call_support.hpp"
#include "support/loopback_http_server.hpp"

namespace fellgrove::api {
namespace {

using test::ApiStore;
using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;

constexpr std::string_view kPassword = "correct-horse-battery";
constexpr std::string_view kAuthorization = "Basic bWVtYmVyOmNvcnJlY3QtaG9yc2U=";

std::string blob_text(const std::optional<Bytes>& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : ""; }

ScriptedResponse json_reply(std::string content_type) {
  ScriptedResponse response;
  response.body = R"({"token":"abc"})";
  response.headers = {{"Content-Type", std::move(content_type)}};
  return response;
}

std::string file_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One partner-like endpoint on a loopback server, called with secrets among its inputs.
class StoredCallRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    definitions_["wordpress/orlendel-member"] = test::definition(
        "POST", server_.url("/wp-json/orl/v1/member/login"),
        {test::input("X-Orlendel-Authorization", InputLocation::Header, true), test::input("login", InputLocation::Body, true),
         test::input("password", InputLocation::Body, true)});
  }

  Result<ApiCallOutcome> call() {
    ApiInputValues inputs{{"X-Orlendel-Authorization", TextValue{std::string(kAuthorization)}},
                          {"login", TextValue{"member@example.org"}},
                          {"password", TextValue{std::string(kPassword)}}};
    return test::run_call({&sink_, "user-7"}, client_, test::lookup_of(definitions_), "wordpress/orlendel-member",
                          std::move(inputs));
  }

  Element stored(std::string_view type) {
    auto elements = store_->list_elements_by_type(type);
    EXPECT_TRUE(elements) << fmt_core_error(elements.error());
    EXPECT_EQ(elements ? elements->size() : 0u, 1u) << type;
    return elements && !elements->empty() ? elements->front() : Element{};
  }

  std::function<ScriptedResponse(const RecordedRequest&)> next_;
  LoopbackHttpServer server_{[this](const RecordedRequest& request) { return next_(request); }};
  http::HttpClient client_ = *http::HttpClient::create();
  ApiStore store_;
  StoreApiCallRecordSink sink_{*store_};
  std::map<std::string, ApiEndpointDefinition> definitions_;
};

TEST_F(StoredCallRecords, ASuccessfulCallLeavesBothRecordsInTheirStoredShape) {
  next_ = [](const RecordedRequest&) { return json_reply("application/json; charset=UTF-8"); };
  ASSERT_TRUE(call());

  const Element request = stored("APIRequest");
  ASSERT_TRUE(request.element_id.starts_with("APIReq-"));
  const std::string correlation = request.element_id.substr(7);
  EXPECT_EQ(request.element_topic, "wordpress/orlendel-member");
  EXPECT_EQ(request.element_owner_id, "user-7");
  EXPECT_FALSE(request.element_origin || request.element_address || request.element_key || request.element_crdt_data ||
               request.element_time_start);
  EXPECT_EQ(request.element_meta_data,
            R"({"correlation_id":")" + correlation + R"(","endpoint_key":"wordpress/orlendel-member","redacted":true})");
  const auto request_blob = nlohmann::json::parse(blob_text(request.element_data_blob));
  EXPECT_EQ(request_blob["InputSource"], "LocalDB");
  EXPECT_EQ(request_blob["InputSourceLocked"], true);
  EXPECT_EQ(request_blob["it"]["Payload"],
            R"({"input_names":["X-Orlendel-Authorization","login","password"],"input_types":{)"
            R"("X-Orlendel-Authorization":"string","login":"string","password":"string"},"values_recorded":false})");
  EXPECT_EQ(request_blob["it"]["CorrelationID"], correlation);
  EXPECT_EQ(request_blob["it"]["Method"], "POST");

  const Element response = stored("APIResponse");
  EXPECT_EQ(response.element_id, "APIRes-" + correlation);
  EXPECT_EQ(response.element_origin, request.element_id);
  EXPECT_EQ(response.element_owner_id, "user-7");
  EXPECT_NE(response.element_revision, request.element_revision);
  EXPECT_EQ(response.element_meta_data, R"({"correlation_id":")" + correlation +
                                            R"(","endpoint_key":"wordpress/orlendel-member","redacted":true,)"
                                            R"("request_element_id":"APIReq-)" + correlation + R"("})");
  const auto response_blob = nlohmann::json::parse(blob_text(response.element_data_blob));
  EXPECT_EQ(response_blob["InputSource"], "API");
  EXPECT_EQ(response_blob["InputSourceLocked"], true);
  EXPECT_EQ(response_blob["it"]["Data"],
            R"({"body_kind":"json","content_type":"application/json; charset=UTF-8","response_body_recorded":false})");
  EXPECT_EQ(response_blob["it"]["StatusCode"], 200);
  EXPECT_EQ(response_blob["it"]["Outcome"], "success");
}

TEST_F(StoredCallRecords, NoSecretReachesTheStore) {
  next_ = [](const RecordedRequest&) {
    ScriptedResponse response;
    response.status = 401;
    response.body = R"({"code":"bad_login","access_token":"tok-0123456789","password":"correct-horse-battery"})";
    response.headers = {{"Content-Type", "application/json"}};
    return response;
  };
  auto outcome = call();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(server_.requests().size(), 1u);
  EXPECT_NE(server_.requests()[0].body.find(kPassword), std::string::npos);  // it was sent

  const Element response = stored("APIResponse");
  const auto blob = nlohmann::json::parse(blob_text(response.element_data_blob));
  EXPECT_EQ(blob["it"]["StatusCode"], 401);
  EXPECT_EQ(blob["it"]["Data"], R"({"response_body_recorded":false})");
  // Nothing in the database files holds a value that was sent or answered.
  // Nothing in the database files (the open store's WAL included) holds a value that was sent
  // or answered, while the records themselves are there.
  const std::string bytes = file_bytes(store_->database_path()) + file_bytes(store_->database_path().string() + "-wal");
  EXPECT_NE(bytes.find("APIRes-"), std::string::npos);
  for (std::string_view secret : {kPassword, kAuthorization, std::string_view("tok-0123456789"),
                                  std::string_view("member@example.org")}) {
    EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
  }
}

TEST_F(StoredCallRecords, TheCacheHoldsNoRecordOfACallAndAReadFindsBoth) {
  next_ = [](const RecordedRequest&) { return json_reply("application/json"); };
  ASSERT_TRUE(call());

  const Element request = stored("APIRequest");
  const Element response = stored("APIResponse");
  for (std::string_view type : {"APIRequest", "APIResponse"}) {
    auto cached = store_->cached_elements_of_type(type);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->empty()) << type;
  }
  for (const Element& record : {request, response}) {
    auto found = store_->get_element(record.element_id, record.element_type);
    ASSERT_TRUE(found && found->has_value()) << record.element_id;
    EXPECT_EQ((*found)->element_data_blob, record.element_data_blob);
  }
}

TEST_F(StoredCallRecords, TheStoresRefusalIsTheSinksError) {
  ApiStore without_apis({"Users"});
  StoreApiCallRecordSink sink(*without_apis);
  auto id = record_api_request_element({&sink, std::nullopt}, "c0ffee", "wordpress/x", "GET", "2026-01-01T00:00:00+00:00",
                                       {});
  ASSERT_FALSE(id);
  EXPECT_EQ(fmt_core_error(id.error()), "Validation error: ElementType 'APIRequest' is not enabled for this product");
}

}  // namespace
}  // namespace fellgrove::api
