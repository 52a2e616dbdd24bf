/*
 * Builds and stores the two records of an endpoint call, and prepares the texts that may be shown
 * of a failed one. Request and response share a correlation id, and the response also names the
 * request's element id, so the request must be stored first. Neither record holds input values or
 * a reply body: the details list just names, kinds and a few facts about the reply. Error bodies
 * go through redaction by key name before they are cut to an excerpt, and the HTTP status of a
 * failed call is recovered from its error text.
 */
#include "services/api_layer/calls/api_call_records.hpp"

#include <array>
#include <charconv>

#include "element/element_revision.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/calls/json_text.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace fellgrove::api {

namespace {

// Matched against keys reduced to lower-case letters and digits, so an entry with a capital,
// hyphen or underscore would never match.
constexpr std::array<std::string_view, 9> kSecretWords = {
    "authorization", "apikey", "accesskey", "bearer", "credential", "password", "privatekey", "secret", "token"};

}  // namespace

// Case and separators are dropped before the search, and a word may stand anywhere: "X-Api-Key"
// becomes "xapikey" and matches "apikey". The match is deliberately broad in effect, so
// "max_tokens" also counts through "token".
bool is_secret_key(std::string_view key) {
  std::string normalised;
  for (char c : key) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
      normalised += c;
    } else if (c >= 'A' && c <= 'Z') {
      normalised += static_cast<char>(c - 'A' + 'a');
    }
  }
  if (normalised.empty()) return false;
  for (auto word : kSecretWords) {
    if (normalised.find(word) != std::string::npos) return true;
  }
  return false;
}

namespace {

// Takes the name and kind of each input but not its value, which "values_recorded" states for
// whoever reads the record.
nlohmann::json request_details(const ApiInputValues& inputs) {
  nlohmann::json names = nlohmann::json::array();
  nlohmann::json types = nlohmann::json::object();
  for (const auto& [name, value] : inputs) {  // the map iterates in ascending byte order
    names.push_back(name);
    types[name] = api_input_kind_name(value);
  }
  nlohmann::json details = nlohmann::json::object();
  details["input_names"] = std::move(names);
  details["input_types"] = std::move(types);
  details["values_recorded"] = false;
  return details;
}

// The records' metadata: {"correlation_id", "endpoint_key", "redacted": true} and, for a
// response, "request_element_id".
std::string record_meta_data(std::string_view correlation_id, std::string_view endpoint_key,
                             std::optional<std::string_view> request_element_id) {
  nlohmann::json meta = nlohmann::json::object();
  meta["correlation_id"] = correlation_id;
  meta["endpoint_key"] = endpoint_key;
  meta["redacted"] = true;
  if (request_element_id) meta["request_element_id"] = *request_element_id;
  return write_json_compact(meta);
}

// The element of either record: its id, "{prefix}{correlation id}", its type, and what both
// records name the same way; a response adds the request it answers (as its origin).
Element record_element(std::string_view id_prefix, std::string_view element_type, const ApiCallContext& context,
                       std::string_view correlation_id, std::string_view endpoint_key, std::string revision,
                       std::optional<std::string_view> request_element_id) {
  Element element;
  // Both records of a call use the same correlation id, so the prefix is what keeps their ids
  // apart.
  element.element_id = fmt::format("{}{}", id_prefix, correlation_id);
  element.element_type = std::string(element_type);
  element.element_topic = std::string(endpoint_key);
  element.element_owner_id = context.owner_id;
  if (request_element_id) element.element_origin = std::string(*request_element_id);
  element.element_revision = std::move(revision);
  element.element_meta_data = record_meta_data(correlation_id, endpoint_key, request_element_id);
  return element;
}

}  // namespace

std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  return std::string(utf8::prefix(text, max_chars));
}

std::string api_record_timestamp() { return timefmt::format_rfc3339_utc_shortest(timefmt::now()); }

ApiCallRecord api_request_record(const ApiCallContext& context, std::string_view correlation_id,
                                 std::string_view endpoint_key, std::string_view method,
                                 std::string_view requested_at, const ApiInputValues& inputs,
                                 std::string revision) {
  ApiCallRecord record;
  record.element = record_element("APIReq-", "APIRequest", context, correlation_id, endpoint_key, std::move(revision),
                                  std::nullopt);
  record.input_source = "LocalDB";
  // The reference is bound to the record's own member after it is set to an empty object, so the
  // lines below fill the record directly.
  nlohmann::json& attributes = record.attributes = nlohmann::json::object();
  // The cut is made on the written text, so details longer than the limit are stored as a prefix
  // that need not parse as JSON.
  attributes["Payload"] = cut_to_chars(write_json_compact(request_details(inputs)), kRequestPayloadChars);
  attributes["CorrelationID"] = correlation_id;
  attributes["EndpointKey"] = endpoint_key;
  attributes["Method"] = method;
  attributes["RequestedAt"] = requested_at;
  return record;
}

// `status` is 0 when a failed call had no HTTP status, and `details` must already be free of body
// content, since it is written as given.
ApiCallRecord api_response_record(const ApiCallContext& context, std::string_view correlation_id,
                                  std::string_view request_element_id, std::string_view endpoint_key,
                                  std::uint16_t status, std::uint64_t duration_ms, std::string_view outcome,
                                  const nlohmann::json& details, std::string completed_at, std::string revision) {
  ApiCallRecord record;
  record.element = record_element("APIRes-", "APIResponse", context, correlation_id, endpoint_key, std::move(revision),
                                  request_element_id);
  record.input_source = "API";
  nlohmann::json& attributes = record.attributes = nlohmann::json::object();
  attributes["Data"] = cut_to_chars(write_json_compact(details), kResponseDataChars);
  attributes["CorrelationID"] = correlation_id;
  attributes["EndpointKey"] = endpoint_key;
  attributes["StatusCode"] = status;
  attributes["DurationMs"] = duration_ms;
  attributes["Outcome"] = outcome;
  attributes["CompletedAt"] = std::move(completed_at);
  return record;
}

// Returns the stored element's id, which the caller passes on to the response record as the
// request it answers.
Result<std::string> record_api_request_element(const ApiCallContext& context, std::string_view correlation_id,
                                               std::string_view endpoint_key, std::string_view method,
                                               std::string_view requested_at, const ApiInputValues& inputs) {
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  auto record = api_request_record(context, correlation_id, endpoint_key, method, requested_at, inputs,
                                   std::move(*revision));
  // A context without a sink is an error and not a silent skip, so the call ends before its
  // request is sent.
  if (context.records == nullptr) return fail(CoreError::internal("API call records have no store"));
  if (auto stored = context.records->insert_record(record); !stored) return fail(stored.error());
  return record.element.element_id;
}

Status record_api_response_element(const ApiCallContext& context, std::string_view correlation_id,
                                   std::string_view request_element_id, std::string_view endpoint_key,
                                   std::uint16_t status, std::uint64_t duration_ms, std::string_view outcome,
                                   const nlohmann::json& details) {
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  // The completion time is taken at this point, after the reply was decoded or the call failed.
  auto record = api_response_record(context, correlation_id, request_element_id, endpoint_key, status,
                                    duration_ms, outcome, details, api_record_timestamp(), std::move(*revision));
  if (context.records == nullptr) return fail(CoreError::internal("API call records have no store"));
  return context.records->insert_record(record);
}

nlohmann::json api_response_details(const ApiCallOutcome& outcome) {
  std::string_view kind = std::holds_alternative<JsonBody>(outcome.body)   ? "json"
                          : std::holds_alternative<TextBody>(outcome.body) ? "text"
                                                                           : "binary_base64";
  // Starts from the error details, so a success also states that the body was not recorded. A JSON
  // reply gives
  // {"body_kind":"json","content_type":"application/json","response_body_recorded":false}, with a
  // null content type when the outcome has none.
  nlohmann::json details = api_error_details();
  details["body_kind"] = kind;
  details["content_type"] = outcome.content_type ? nlohmann::json(*outcome.content_type) : nlohmann::json();
  return details;
}

nlohmann::json api_error_details() {
  nlohmann::json details = nlohmann::json::object();
  details["response_body_recorded"] = false;
  return details;
}

// Works in place and by key name alone. A secret key loses its whole value, nested or not:
// {"token":{"id":1},"list":[{"password":"x","n":2}]} becomes
// {"token":"<redacted>","list":[{"password":"<redacted>","n":2}]}. A bare text or number is left
// as it is.
void redact_sensitive_json(nlohmann::json& value) {
  if (value.is_array()) {
    for (auto& item : value) redact_sensitive_json(item);
  } else if (value.is_object()) {
    for (auto& [key, member] : value.items()) {
      if (is_secret_key(key)) {
        member = "<redacted>";
      } else {
        redact_sensitive_json(member);
      }
    }
  }
}

std::string api_error_body_excerpt(std::string_view body) {
  auto parsed = parse_json_text(body);
  // Not JSON, so no keys to go by: the page is shown the text as it came (the log redacts its
  // own lines).
  if (!parsed) return cut_to_chars(body, kErrorExcerptChars);
  // Redaction must come before the cut: a shortened text would no longer parse, and its keys could
  // not be found.
  redact_sensitive_json(*parsed);
  return cut_to_chars(write_json_compact(*parsed), kErrorExcerptChars);
}

// Reads the first word after the first "HTTP " as a number and gives 0 for anything else. "HTTP
// 503 Service Unavailable" gives 503, but "HTTP 429: slow" gives 0, because the word is "429:" and
// must be digits to its end.
std::uint16_t http_status_from_error_message(const CoreError& error) {
  std::string text = fmt_core_error(error);
  auto start = text.find("HTTP ");
  if (start == std::string::npos) return 0;
  start += 5;
  auto end = text.find("HTTP ", start);
  // The search stops at a following "HTTP ", so in "HTTP HTTP 500" the part is empty and the
  // answer is 0.
  std::string_view part = std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start);
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t word_start = 0;
  while (word_start < part.size() && is_space(part[word_start])) ++word_start;
  std::size_t word_end = word_start;
  while (word_end < part.size() && !is_space(part[word_end])) ++word_end;
  std::string_view word = part.substr(word_start, word_end - word_start);
  // `from_chars` takes no plus sign, so one is dropped first: "+200" gives 200 and "++200" gives
  // 0.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty()) return 0;
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The range test keeps the cast below from wrapping: 65535 is returned, while 65536 gives 0.
  if (ec != std::errc() || ptr != word.data() + word.size() || value > 65535) return 0;
  return static_cast<std::uint16_t>(value);
}

}  // namespace fellgrove::api
