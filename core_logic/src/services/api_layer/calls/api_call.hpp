#pragma once
// One call of one registered endpoint, start to end: look the definition up by its key, write
// the request record, resolve the inputs, build and send the request on the shared client
// (same-origin redirects only), check the status and the size of the reply, decode the body by
// the endpoint's response mode, write the response record, and yield the decoded reply or an
// error. A JSON body whose values would cost far more memory than its size is refused as not
// decodable (see `parse_outside_json`), and after a large reply the memory it used goes back to
// the system. No text the call gives out repeats a credential of its inputs, even when the
// partner echoes one. The error texts are a contract: the partner executor retries on "API request failed",
// "Failed to read response body" and "HTTP " followed by a retryable status. A request whose
// connection closed before an answer is never sent again by the client on its own: it fails as
// "API request failed" and is the executor's to repeat, on a fresh connection (`connection`).
//
// The call runs as an asio coroutine on the caller's executor; it suspends only while the
// request is on the network (the client's own thread does that work), so a worker thread of the
// command runtime is never blocked by I/O. Record writes go through the context's sink on the
// caller's task. Any number of calls may run at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "services/api_layer/calls/api_call_records.hpp"
#include "services/api_layer/calls/api_input_value.hpp"
#include "services/api_layer/definitions/api_endpoint_definition.hpp"
#include "services/api_layer/http/http_client.hpp"
#include "support/core_error.hpp"

namespace fellgrove::api {

inline constexpr std::size_t kMaxResponseBodyBytes = 67'108'864;  // 64 MiB, inclusive
// A reply at least this large has the allocator's free pages handed back after its call.
inline constexpr std::size_t kLargeReplyBytes = 4u << 20;

struct JsonBody {
  nlohmann::json value;
};
struct TextBody {
  std::string text;
};
struct BinaryBody {
  std::string base64;  // standard alphabet, padded
  std::optional<std::string> content_type;
};
using ApiResponseBody = std::variant<JsonBody, TextBody, BinaryBody>;

struct ApiCallOutcome {
  std::uint16_t status_code = 0;             // 200 to 299
  std::optional<std::string> content_type;  // the first Content-Type when visible ASCII or tab
  ApiResponseBody body;
};

// What a call needs of the endpoint registry: the definition under exactly this key (nullptr
// when there is none), or the registry's build error. Definitions must outlive the call.
using ApiEndpointLookup = std::function<Result<const ApiEndpointDefinition*>(std::string_view endpoint_key)>;

asio::awaitable<Result<ApiCallOutcome>> call_api_endpoint(ApiCallContext context, http::HttpClient client,
                                                          ApiEndpointLookup registry, std::string endpoint_key,
                                                          ApiInputValues inputs,
                                                          http::ConnectionUse connection = http::ConnectionUse::Pooled);

// `json_reader`, when given, reads a JSON body's text in place of the JSON value.
Result<ApiCallOutcome> decode_api_response_body(std::string_view endpoint_key, ApiResponseMode mode,
                                                std::uint16_t status, std::optional<std::string> content_type,
                                                std::string body, const JsonReplyReader* json_reader = nullptr);

// The reply's first Content-Type if every byte is visible ASCII (0x20 to 0x7E) or a tab.
std::optional<std::string> response_content_type(const http::Response& response);

// The options every endpoint request is sent with: redirects only within the first origin, and
// the 64 MiB bound on a successful body; on a pooled connection unless told otherwise.
http::SendOptions api_send_options(http::ConnectionUse connection = http::ConnectionUse::Pooled);

}  // namespace fellgrove::api
