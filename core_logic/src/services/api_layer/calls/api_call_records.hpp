#pragma once
// The audit trail of an endpoint call: an `APIRequest` record written before the request is
// resolved and sent, and an `APIResponse` record written once the call has its result, tied by
// the call's correlation id. They name the endpoint, the time, the caller's input names and
// kinds, the status, the duration and the outcome; they never hold an input value or a body.
// Also here: the redacted excerpt of a non-success body that goes into the call's error text,
// the redaction of secret-looking JSON members, and reading a status back from an error text.
//
// Records reach the element store through `ApiCallRecordSink`, a narrow interface that the
// store's wiring implements (wrapping the attributes in the type's envelope and inserting one
// new element); tests use an in-memory sink. The functions keep no state; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "services/api_layer/calls/api_input_value.hpp"
#include "services/api_layer/calls/json_text.hpp"
#include "support/core_error.hpp"

namespace fellgrove::api {

struct ApiCallOutcome;

// One record as the store keeps it: its element, every field as the record tables give it but
// the blob, which is made from the attribute object when the record is stored, in the envelope of
// the input source the record names ("LocalDB" or "API", locked).
struct ApiCallRecord {
  Element element;
  std::string input_source;
  nlohmann::json attributes;
};

class ApiCallRecordSink {
 public:
  virtual ~ApiCallRecordSink() = default;
  // Stores the record as a new element; the store's error otherwise. Called from the calling
  // task, possibly from several calls at once.
  virtual Status insert_record(const ApiCallRecord& record) = 0;
};

// What a caller hands to an endpoint call besides client, key and inputs: where the records go
// (the element store, through its sink) and the owner both records carry (the signed-in local
// user), if any. The sink must outlive the call.
struct ApiCallContext {
  ApiCallRecordSink* records = nullptr;
  std::optional<std::string> owner_id;
  // Set by a caller that reads a JSON reply's text itself: the call hands it the text instead
  // of building the JSON value (the outcome's value is then null). Must outlive the call.
  const JsonReplyReader* json_reader = nullptr;
};

inline constexpr std::size_t kRequestPayloadChars = 4096;
inline constexpr std::size_t kResponseDataChars = 8192;
inline constexpr std::size_t kErrorExcerptChars = 4096;

// The current UTC time in RFC 3339 with the fewest fraction digits (0, 3, 6 or 9) that show it.
std::string api_record_timestamp();

ApiCallRecord api_request_record(const ApiCallContext& context, std::string_view correlation_id,
                                 std::string_view endpoint_key, std::string_view method,
                                 std::string_view requested_at, const ApiInputValues& inputs,
                                 std::string revision);
ApiCallRecord api_response_record(const ApiCallContext& context, std::string_view correlation_id,
                                  std::string_view request_element_id, std::string_view endpoint_key,
                                  std::uint16_t status, std::uint64_t duration_ms, std::string_view outcome,
                                  const nlohmann::json& details, std::string completed_at, std::string revision);

// Build and store; the request writer yields the record's id.
Result<std::string> record_api_request_element(const ApiCallContext& context, std::string_view correlation_id,
                                               std::string_view endpoint_key, std::string_view method,
                                               std::string_view requested_at, const ApiInputValues& inputs);
Status record_api_response_element(const ApiCallContext& context, std::string_view correlation_id,
                                   std::string_view request_element_id, std::string_view endpoint_key,
                                   std::uint16_t status, std::uint64_t duration_ms, std::string_view outcome,
                                   const nlohmann::json& details);

nlohmann::json api_response_details(const ApiCallOutcome& outcome);
nlohmann::json api_error_details();  // {"response_body_recorded": false}

// JSON bodies redacted and written compact, other texts as they came; cut to 4,096 characters.
std::string api_error_body_excerpt(std::string_view body);

// Whether a key, reduced to its ASCII letters and digits in lower case, contains a secret-looking
// word ("authorization", "password", "token" and the like); an empty reduction never does.
bool is_secret_key(std::string_view key);

// Replaces the value of every member whose key, reduced to its ASCII letters and digits in
// lower case, contains a secret-looking word, by the text "<redacted>".
void redact_sensitive_json(nlohmann::json& value);

// The number right after the first "HTTP " in the error's text, or 0.
std::uint16_t http_status_from_error_message(const CoreError& error);

// The longest prefix of at most `max_chars` Unicode characters.
std::string cut_to_chars(std::string_view text, std::size_t max_chars);

}  // namespace fellgrove::api
