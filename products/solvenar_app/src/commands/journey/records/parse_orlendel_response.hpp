#pragma once
// The decoding step of every partner reply: the body of one successful partner call and a
// short label ("journey week") in; the record that the caller expects, or a CoreError, out.
//
//   auto week = parse_orlendel_response<WordpressJourneyWeekDto>(std::move(json_body), "journey week");
//
// `json_body` is the response's parsed JSON value, or none when the endpoint answered in text
// or Base64 form. A body that is not JSON fails as Validation "Orlendel {label} response was not
// JSON"; one that does not fit the record fails as Internal "Invalid Orlendel {label} response:
// {reading error}". The instance for nlohmann::json hands the value back unchanged. The body is
// taken over and released before returning. Pure; safe from any thread.

#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/journey/records/record_codec.hpp"
#include "support/core_error.hpp"

namespace solvenar::journey {

fellgrove::CoreError orlendel_not_json_error(std::string_view label);
fellgrove::CoreError orlendel_invalid_response_error(std::string_view label, const ReadingError& error);

template <class R>
  requires ReadableRecord<R> || std::same_as<R, nlohmann::json>
fellgrove::Result<R> parse_orlendel_response(std::optional<nlohmann::json> json_body, std::string_view label) {
  if (!json_body.has_value()) return fellgrove::fail(orlendel_not_json_error(label));
  if constexpr (std::same_as<R, nlohmann::json>) {
    return std::move(*json_body);
  } else {
    auto record = journey_dto_from_value<R>(std::move(*json_body));
    json_body.reset();
    if (!record) return fellgrove::fail(orlendel_invalid_response_error(label, record.error()));
    return std::move(*record);
  }
}

}  // namespace solvenar::journey
