#include "services/api_layer/calls/api_call_records.hpp"

#include <gtest/gtest.h>

namespace fellgrove::api {
namespace {

TEST(Redaction, SecretLookingKeysLoseTheirValuesWhateverTheirForm) {
  auto value = nlohmann::json::parse(R"({
    "api_key": "k", "X-Api-Key": "k", "clientSecret": "s", "refresh_token": "t", "Authorization": "a",
    "passwords": ["p"], "Private-Key": {"n": 1}, "access_key_id": 5, "bearer": null, "user_credential": true,
    "author": "kept", "ключ_token": "t", "": "empty key kept", "-_-": "kept too",
    "nested": {"list": [{"token": "t", "id": 1}], "password": {"deep": "x"}}
  })");
  redact_sensitive_json(value);
  EXPECT_EQ(value.dump(),
            R"({"":"empty key kept","-_-":"kept too","Authorization":"<redacted>","Private-Key":"<redacted>",)"
            R"("X-Api-Key":"<redacted>","access_key_id":"<redacted>","api_key":"<redacted>","author":"kept",)"
            R"("bearer":"<redacted>","clientSecret":"<redacted>","nested":{"list":[{"id":1,"token":"<redacted>"}],)"
            R"("password":"<redacted>"},"passwords":"<redacted>","refresh_token":"<redacted>",)"
            R"("user_credential":"<redacted>","ключ_token":"<redacted>"})");
}

TEST(ErrorExcerpt, JsonIsRedactedAndNormalisedOtherTextKeptAsIs) {
  EXPECT_EQ(api_error_body_excerpt(R"( {"token": "x", "b": [1, 2]} )"), R"({"b":[1,2],"token":"<redacted>"})");
  EXPECT_EQ(api_error_body_excerpt("password=hunter2"), "password=hunter2");
  // Text that does not parse is kept as it came, words and spacing alike.
  EXPECT_EQ(api_error_body_excerpt("<p>Ask\n  ann@example.org about 3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f</p>"),
            "<p>Ask\n  ann@example.org about 3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f</p>");
  std::string html(5000, '<');
  EXPECT_EQ(api_error_body_excerpt(html).size(), 4096u);
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += "é";
  EXPECT_EQ(api_error_body_excerpt(wide), std::string(wide.data(), 4096 * 2));  // characters, not bytes
}

TEST(StatusFromError, ReadsTheWordAfterTheFirstHttp) {
  struct Case {
    CoreError error;
    std::uint16_t status;
  };
  for (const auto& c : std::vector<Case>{
           {CoreError::internal("API endpoint 'x' returned HTTP 503 Service Unavailable: {}"), 503},
           {CoreError::internal("returned HTTP +404 Not Found"), 404},
           {CoreError::internal("HTTP abc"), 0},
           {CoreError::internal("HTTP 70000 big"), 0},
           {CoreError::internal("HTTP -1"), 0},
           {CoreError::internal("HTTP + 1"), 0},
           {CoreError::internal("HTTP HTTP 500"), 0},
           {CoreError::internal("HTTP  429"), 429},
           {CoreError::validation("Missing required input 'a' for endpoint 'b'"), 0},
           {CoreError::validation("Unknown API endpoint 'HTTP 500'"), 0},
       }) {
    EXPECT_EQ(http_status_from_error_message(c.error), c.status) << c.error.message;
  }
}

TEST(Timestamps, UseTheFewestFractionDigitsAndUtcOffset) {
  auto stamp = api_record_timestamp();
  EXPECT_TRUE(stamp.ends_with("+00:00")) << stamp;
  auto dot = stamp.find('.');
  if (dot != std::string::npos) {
    std::string digits = stamp.substr(dot + 1, stamp.size() - 6 - dot - 1);
    EXPECT_TRUE(digits.size() == 3 || digits.size() == 6 || digits.size() == 9) << stamp;
    EXPECT_FALSE(digits.ends_with("000")) << stamp;  // fewer digits would have shown it
  }
}

TEST(RequestRecord, PayloadIsCutToFourThousandNinetySixCharacters) {
  ApiInputValues many;
  for (int i = 0; i < 400; ++i) many.emplace(fmt::format("input_{:04}", i), TextValue{"secret"});
  auto record = api_request_record({nullptr, std::nullopt}, "c", "k/e", "POST", "t", many, "r");
  std::string payload = record.attributes["Payload"];
  EXPECT_EQ(payload.size(), 4096u);
  EXPECT_EQ(payload.find("secret"), std::string::npos);
  EXPECT_FALSE(record.element.element_owner_id.has_value());
  auto empty = api_request_record({nullptr, std::nullopt}, "c", "k/e", "GET", "t", {}, "r");
  EXPECT_EQ(empty.attributes["Payload"], R"({"input_names":[],"input_types":{},"values_recorded":false})");
}

}  // namespace
}  // namespace fellgrove::api
