#pragma once
// From an endpoint definition and a caller's input values to one prepared HTTP request:
// `resolve_api_inputs` picks each declared input's value (the caller's, else the definition's
// default, else nothing, or fails for a missing required input); `build_api_request` places
// the resolved values where the definition says: path placeholders in the URL, query pairs
// (form-urlencoded), headers, and at most one body (JSON members, a whole JSON body, a text
// body, or a multipart form).
//
// Path values are encoded as exactly one path segment (every byte but ALPHA DIGIT "-" "." "_"
// "~" percent-encoded), so a value cannot reach another route; only a placeholder that starts
// the URL template (a base address) is replaced literally. A path value that is blank, "." or
// ".." is refused before any request.
//
// Pure functions: nothing is sent or stored; safe from any thread. Every error is a Validation
// error.

#include <string>
#include <string_view>

#include "services/api_layer/calls/api_input_value.hpp"
#include "services/api_layer/definitions/api_endpoint_definition.hpp"
#include "services/api_layer/http/http_request.hpp"
#include "support/core_error.hpp"

namespace fellgrove::api {

Result<ApiInputValues> resolve_api_inputs(std::string_view endpoint_key, const ApiEndpointDefinition& definition,
                                          const ApiInputValues& inputs);

// `definition` must have passed the registry's checks.
Result<http::Request> build_api_request(const ApiEndpointDefinition& definition, const ApiInputValues& resolved);

// Text as-is; a JSON string's content; other JSON compact; a file fails.
Result<std::string> api_input_value_to_text(const ApiInputValue& value);

// The encoding of one path segment: every byte outside ALPHA DIGIT "-" "." "_" "~" as "%XX".
std::string encode_path_segment(std::string_view value);

CoreError invalid_multipart_content_type_error(const ApiInput& input, const CoreError& client_failure);

}  // namespace fellgrove::api
