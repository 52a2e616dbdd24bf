/*
 * Converts the enum values of definition records to words and back, using the enumerator's number
 * as the index into the word tables, so each table must keep the order of its enum.
 */
#include "services/api_layer/definitions/api_endpoint_definition.hpp"

namespace fellgrove::api {

std::string_view input_location_name(InputLocation location) {
  return kInputLocationWords[static_cast<std::size_t>(location)];
}

std::optional<InputLocation> input_location_from_name(std::string_view word) {
  // The match is exact: `json_body` stops at index 4, JsonBody, while `Json_Body` gives nothing.
  for (std::size_t i = 0; i < std::size(kInputLocationWords); ++i) {
    if (kInputLocationWords[i] == word) return static_cast<InputLocation>(i);
  }
  return std::nullopt;
}

std::string_view response_mode_name(ApiResponseMode mode) {
  return kResponseModeWords[static_cast<std::size_t>(mode)];
}

std::optional<ApiResponseMode> response_mode_from_name(std::string_view word) {
  for (std::size_t i = 0; i < std::size(kResponseModeWords); ++i) {
    if (kResponseModeWords[i] == word) return static_cast<ApiResponseMode>(i);
  }
  return std::nullopt;
}

}  // namespace fellgrove::api
