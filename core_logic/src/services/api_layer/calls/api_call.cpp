/*
 * Runs one endpoint call as a coroutine, from the registry lookup to the decoded reply. A request
 * record is written before anything is sent, and from then on a failure to resolve, build, send or
 * decode ends in a response record as well. Input values are wiped as soon as the next stage has
 * what it needs, while the credentials taken from them stay until the reply's error texts are
 * scrubbed. The helpers turn transport, status, size and decoding problems into the error texts
 * that the response record and the caller's retries read.
 */
#include "services/api_layer/calls/api_call.hpp"

#include <chrono>

#include <asio/defer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "services/api_layer/calls/call_credentials.hpp"
#include "services/api_layer/calls/json_text.hpp"
#include "services/api_layer/calls/request_builder.hpp"
#include "services/api_layer/http/status_reason.hpp"
#include "support/encoding.hpp"
#include "support/free_memory.hpp"
#include "support/random.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove::api {

namespace {

CoreError body_limit_error(std::string_view endpoint_key) {
  return CoreError::validation(
      fmt::format("API endpoint '{}' response exceeded the {} byte limit", endpoint_key, kMaxResponseBodyBytes));
}

// The offset of the first byte that does not start a valid UTF-8 sequence.
std::size_t first_invalid_utf8_offset(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    // `next` moves `pos` past the sequence, so its start is kept for the answer.
    std::size_t at = pos;
    // A decoded U+FFFD can mean a broken sequence or a genuine replacement character in the text.
    // The genuine one is the three bytes EF BF BD, so only a different spelling counts as invalid.
    if (utf8::next(bytes, pos) == 0xFFFD && !(bytes.substr(at, 3) == "\xEF\xBF\xBD")) return at;
  }
  return bytes.size();
}

// Steps 9 to 12 of a call: send, check, read, decode. `body_bytes` gets the size of the body read.
asio::awaitable<Result<ApiCallOutcome>> send_and_decode(const ApiEndpointDefinition& definition,
                                                        std::string_view endpoint_key, http::HttpClient& client,
                                                        http::Request request, const CallCredentials& credentials,
                                                        http::ConnectionUse connection, const JsonReplyReader* json_reader,
                                                        std::size_t& body_bytes) {
  auto sent = co_await client.async_send(std::move(request), api_send_options(connection), asio::use_awaitable);
  if (!sent) {
    co_return fail(CoreError::internal(
        fmt::format("API request failed for '{}': {}", definition.url, sent.error().message)));
  }
  http::Response& response = *sent;
  // Set before any check, so a large reply that ends in an error also counts for giving memory
  // back.
  body_bytes = response.body.size();
  auto content_type = response_content_type(response);
  // The status is judged before the size and read errors, so an oversized or broken error page is
  // still reported under its HTTP status, which retries depend on. If its body could not be read,
  // the excerpt is empty.
  if (response.status < 200 || response.status > 299) {
    std::string body_text = response.body_error ? std::string() : utf8::lossy(response.body);
    co_return fail(CoreError::internal(fmt::format("API endpoint '{}' returned HTTP {}: {}", endpoint_key,
                                                   http::status_line_text(response.status),
                                                   credentials.scrub(api_error_body_excerpt(body_text)))));
  }
  // Looked at before `body_error`, so a reply stopped at the limit is reported as too large and
  // not as a failed read, a text that retries react to.
  if (response.body_limit_exceeded) co_return fail(body_limit_error(endpoint_key));
  if (response.body_error) {
    co_return fail(CoreError::internal(
        fmt::format("Failed to read response body from '{}': {}", endpoint_key, *response.body_error)));
  }
  // The limit is inclusive: 67108864 bytes pass and one more fails.
  if (response.body.size() > kMaxResponseBodyBytes) co_return fail(body_limit_error(endpoint_key));
  // A deletion confirmed without content has nothing to decode: it succeeded.
  if (definition.response_mode == ApiResponseMode::Json && response.body.empty() &&
      text::ascii_uppercase(definition.method) == "DELETE") {
    co_return ApiCallOutcome{response.status, std::move(content_type), JsonBody{nullptr}};
  }
  auto decoded = decode_api_response_body(endpoint_key, definition.response_mode, response.status,
                                         std::move(content_type), std::move(response.body), json_reader);
  // The reader's text may quote the body.
  if (!decoded) decoded.error().message = credentials.scrub(decoded.error().message);
  co_return decoded;
}

// A large reply leaves its memory free but kept by the allocator, in the arena of the thread
// that decoded it; it is handed back once the caller is done with the reply, which is when the
// task that resumes with it next gives up its thread.
void give_back_after_large_reply(const asio::any_io_executor& executor, std::size_t body_bytes) {
  // The threshold is 4194304 bytes; one byte less schedules nothing.
  if (body_bytes < kLargeReplyBytes) return;
  asio::defer(executor, [] { return_free_memory(); });
}

}  // namespace

http::SendOptions api_send_options(http::ConnectionUse connection) {
  return {http::RedirectPolicy::same_origin(), kMaxResponseBodyBytes, connection};
}

std::optional<std::string> response_content_type(const http::Response& response) {
  auto value = response.header("Content-Type");
  if (!value) return std::nullopt;
  // One byte outside the range drops the whole value, while an empty header value passes and stays
  // distinct from a missing one.
  for (char ch : *value) {
    auto c = static_cast<unsigned char>(ch);
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return std::nullopt;
  }
  return std::string(*value);
}

Result<ApiCallOutcome> decode_api_response_body(std::string_view endpoint_key, ApiResponseMode mode,
                                                std::uint16_t status, std::optional<std::string> content_type,
                                                std::string body, const JsonReplyReader* json_reader) {
  // The content type is copied, not moved, because the binary case below moves the parameter into
  // its body.
  ApiCallOutcome outcome{status, content_type, TextBody{}};
  const auto not_json = [&](const std::string& error) {
    return fail(CoreError::internal(fmt::format("Failed to parse JSON response from '{}': {}", endpoint_key, error)));
  };
  switch (mode) {
    case ApiResponseMode::Json: {
      if (json_reader != nullptr) {
        // The reader has taken what it wants from the text, so the outcome carries a JSON null and
        // the caller must look to the reader for the data.
        if (auto read = read_json_reply_text(body, *json_reader); !read) return not_json(read.error());
        outcome.body = JsonBody{nullptr};
        break;
      }
      auto parsed = parse_json_reply_text(body);
      if (!parsed) return not_json(parsed.error());
      outcome.body = JsonBody{std::move(*parsed)};
      break;
    }
    case ApiResponseMode::Text:
      // Checked before the move, since the error needs the body to find the offset of the bad
      // byte.
      if (!utf8::is_valid(body)) {
        return fail(CoreError::internal(fmt::format("Failed to parse text response from '{}': {}", endpoint_key,
                                                    fmt::format("invalid UTF-8 sequence at byte offset {}",
                                                                first_invalid_utf8_offset(body)))));
      }
      outcome.body = TextBody{std::move(body)};
      break;
    case ApiResponseMode::BinaryBase64:
      outcome.body = BinaryBody{encoding::base64_encode(body), std::move(content_type)};
      break;
  }
  return outcome;
}

// The parameters are taken by value so that they live in the coroutine's own frame while it is
// suspended on the network.
asio::awaitable<Result<ApiCallOutcome>> call_api_endpoint(ApiCallContext context, http::HttpClient client,
                                                          ApiEndpointLookup registry, std::string endpoint_key,
                                                          ApiInputValues inputs, http::ConnectionUse connection) {
  // Covers each way out, including the early returns before the inputs are resolved and an
  // exception. The explicit wipes further down only make it happen sooner.
  struct WipeOnExit {
    ApiInputValues& values;
    ~WipeOnExit() { wipe_input_values(values); }
  } wipe_inputs{inputs};

  // 1-2. Registry and lookup: nothing is recorded for these failures.
  auto found = registry(endpoint_key);
  if (!found) co_return fail(found.error());
  if (*found == nullptr) co_return fail(CoreError::validation(fmt::format("Unknown API endpoint '{}'", endpoint_key)));
  const ApiEndpointDefinition& definition = **found;

  // 3-5. Correlation id, time, request record.
  auto correlation_id = random::new_uuid_v4();
  if (!correlation_id) co_return fail(correlation_id.error());
  std::string requested_at = api_record_timestamp();
  auto request_id = record_api_request_element(context, *correlation_id, endpoint_key, definition.method,
                                               requested_at, inputs);
  // A call whose request record cannot be written stops before anything is sent.
  if (!request_id) co_return fail(request_id.error());

  // 6-12.
  auto started = std::chrono::steady_clock::now();
  // A placeholder, as the type needs a value; each branch below replaces it.
  Result<ApiCallOutcome> result = fail(CoreError::internal("unreachable"));
  std::size_t body_bytes = 0;
  {
    // Must come before the wipe, because it reads the inputs, and must outlive the send, because
    // the reply's error texts are scrubbed with it.
    const CallCredentials credentials = CallCredentials::of(inputs);
    auto resolved = resolve_api_inputs(endpoint_key, definition, inputs);
    wipe_input_values(inputs);
    if (!resolved) {
      result = fail(resolved.error());
    } else {
      auto request = build_api_request(definition, *resolved);
      // The request now holds what it needs, so the resolved values are gone before the coroutine
      // suspends.
      wipe_input_values(*resolved);
      if (!request) {
        result = fail(request.error());
      } else {
        result = co_await send_and_decode(definition, endpoint_key, client, std::move(*request), credentials,
                                          connection, context.json_reader, body_bytes);
      }
    }
  }

  // 13. Response record.
  auto elapsed = std::chrono::steady_clock::now() - started;
  auto duration_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  // A failed call has no outcome to take a status from, so it is read back from the error text:
  // "returned HTTP 503 ..." records 503, and a text without a status records 0.
  Status stored = result ? record_api_response_element(context, *correlation_id, *request_id, endpoint_key,
                                                       result->status_code, duration_ms, "success",
                                                       api_response_details(*result))
                         : record_api_response_element(context, *correlation_id, *request_id, endpoint_key,
                                                       http_status_from_error_message(result.error()),
                                                       duration_ms, "error", api_error_details());
  give_back_after_large_reply(co_await asio::this_coro::executor, body_bytes);
  // 14. A record that could not be written replaces the call's own result.
  if (!stored) co_return fail(stored.error());
  co_return result;
}

}  // namespace fellgrove::api
