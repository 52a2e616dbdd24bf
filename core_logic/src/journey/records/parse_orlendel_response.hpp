#pragma once
// The decoding step of every partner reply: the outcome of one successful partner call and a
// short label ("journey week") in; the record that the caller expects, or a CoreError, out.
//
//   auto week = parse_orlendel_response<WordpressJourneyWeekDto>(std::move(outcome), "journey week");
//
// A body that the endpoint did not read as JSON fails as Validation "Orlendel {label} response
// was not JSON" (the partner client's one text for it); a JSON value that does not fit the record
// fails as Internal "Invalid Orlendel {label} response: {reading error}", the reading error's
// text as it stands, naming no place ("missing field `updatedAt`"). The instance for
// nlohmann::json hands the value back unchanged. The value is read straight into the record with
// the records' own reader, taken over and released before returning. A caller may instead have
// the call hand it the reply's text (`read_orlendel_reply_text`), which is then read into the
// record without a JSON value in between, with the same outcome. Pure; safe from any thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "journey/records/record_codec.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/calls/json_text.hpp"
#include "services/orlendel_wordpress_service/member_login.hpp"
#include "support/core_error.hpp"
#include "support/record_text_reading.hpp"

namespace fellgrove::journey {

fellgrove::CoreError orlendel_invalid_response_error(std::string_view label, const ReadingError& error);

template <class R>
concept PartnerReply = ReadableRecord<R> || std::same_as<R, nlohmann::json>;

// The reply already read as one JSON value.
template <PartnerReply R>
fellgrove::Result<R> parse_orlendel_response(nlohmann::json json_body, std::string_view label) {
  if constexpr (std::same_as<R, nlohmann::json>) {
    return json_body;
  } else {
    auto record = journey_dto_from_value<R>(std::move(json_body));
    if (!record) return fellgrove::fail(orlendel_invalid_response_error(label, record.error()));
    return std::move(*record);
  }
}

// The reply read from its text, straight into the record: what `read_orlendel_reply_text` kept.
template <ReadableRecord R>
fellgrove::Result<R> parse_orlendel_response(fellgrove::records::RecordReading<R> reading, std::string_view label) {
  if (!reading) return fellgrove::fail(orlendel_invalid_response_error(label, reading.error()));
  return std::move(*reading);
}

// The partner call's JSON reader for a reply that is read as R: a text that is not JSON fails
// the call as the JSON value's reading would; otherwise `kept` holds the record or the error of
// a value that does not fit it, for the overload above.
template <ReadableRecord R>
std::expected<void, std::string> read_orlendel_reply_text(std::string_view text,
                                                          std::optional<fellgrove::records::RecordReading<R>>& kept) {
  auto read = fellgrove::records::read_record_text<R>(text, api::kMaxJsonNesting);
  if (!read) return std::unexpected(std::move(read.error()));
  kept = std::move(*read);
  return {};
}

template <PartnerReply R>
fellgrove::Result<R> parse_orlendel_response(api::ApiCallOutcome outcome, std::string_view label) {
  auto body = wordpress::partner_json_body(std::move(outcome), label);
  if (!body) return fellgrove::fail(std::move(body.error()));
  return parse_orlendel_response<R>(std::move(*body), label);
}

}  // namespace fellgrove::journey
