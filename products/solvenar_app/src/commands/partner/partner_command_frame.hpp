#pragma once
// The frame that every partner command runs in, written once and driven by one table row per
// command. A family of commands declares its rows as a constexpr array and registers the
// command rows derived from it:
//
//   constexpr PartnerCommand kRows[] = {
//       {.name = "load_seralune_week", .states = ..., .args = ..., .label = "Load Seralune week {weekNumber}",
//        .partner = {.needs_credentials_to = "load journey discussions and journals",
//                    .endpoint = "wordpress/orlendel-journey-week", .reply_label = "journey week",
//                    .inputs = week_inputs, .reply = partner_reply_with<WordpressJourneyWeekDto, week_view>}},
//   };
//   std::span<const CommandSpec> family() { return partner_command_specs<kRows>; }
//
// The dispatcher takes the states and arguments, starts the timer, checks the session, wipes the
// session copy and writes the timing line. The frame does the rest: a local command (no
// endpoint) drops its session copy at once and runs its work; a partner command reads the saved
// partner credentials ("wordpress-member"; none gives the error that names the row's activity),
// optionally ensures the journey reference seed, builds the authorization input and the
// command's own inputs, sends the endpoint through the partner executor (its one retry
// included, as the row's repeat rule allows), maps a missing route when the row says so, and
// hands the outcome to the row's reply step, which reads it straight into the command's record
// and answers the record writer's finished JSON text. The credential copy wipes itself when the
// call ends, on every path.
//
// No state of its own: each call is one task; rows are immutable tables.

#include <any>
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include <asio/awaitable.hpp>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "commands/partner/partner_inputs.hpp"
#include "journey/records/parse_orlendel_response.hpp"
#include "journey/records/record_codec.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/calls/api_input_value.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "support/core_error.hpp"
#include "support/record_text_reading.hpp"

namespace solvenar {

// Adds the command's own inputs to the map that already holds the authorization input; a
// failure ends the call before anything is sent.
using PartnerInputs = fellgrove::Status (*)(CommandCall& call, fellgrove::api::ApiInputValues& inputs);
// How a row reads the partner's reply (under the row's reply label), does the command's own
// work and gives the reply's JSON text. `read` takes the reply's text straight into the row's
// record while the call runs, keeping what it read in `kept`; `answer` then finishes with it,
// or, when nothing was kept (a reply without a body to read), reads the outcome itself. A row
// whose reply is any JSON value has no `read`: the call builds the value.
struct PartnerReplyStep {
  std::expected<void, std::string> (*read)(std::string_view text, std::any& kept) = nullptr;
  fellgrove::Result<JsonText> (*answer)(CommandCall& call, fellgrove::api::ApiCallOutcome outcome, std::any kept,
                                        std::string_view reply_label) = nullptr;
};
// The whole work of a local command, after the session check: its reply or its error text.
using LocalCommandWork = CommandResult (*)(CommandCall& call);

struct PartnerStep {
  // What the command does, as the error without saved partner credentials names it: "Saved
  // WordPress credentials are required to {needs_credentials_to}".
  std::string_view needs_credentials_to{};
  std::string_view endpoint{};        // "wordpress/orlendel-..."
  std::string_view reply_label{};     // the words the reply's reading errors name
  bool map_route_error = false;       // a missing plug-in route becomes the update message
  bool ensure_seed = false;           // the journey reference seed runs before the inputs are built
  // A row whose request makes a record the site cannot match to an earlier copy repeats it only
  // when it never reached the site.
  fellgrove::wordpress::PartnerRepeat repeat = fellgrove::wordpress::PartnerRepeat::AfterTransientFailure;
  PartnerInputs inputs = nullptr;
  PartnerReplyStep reply{};
};

struct PartnerCommand {
  std::string_view name{};
  std::span<const std::string_view> states{};
  std::span<const ArgSpec> args{};
  // The activity label; "{key}" is replaced by that argument (a text as received, an integer in
  // decimal).
  std::string_view label{};
  PartnerStep partner{};    // empty endpoint: a local command
  LocalCommandWork local = nullptr;  // set exactly when the endpoint is empty
};

asio::awaitable<CommandResult> run_partner_command(CommandCall& call, const PartnerCommand& row);

// The managed states of a partner command, and of one that also runs the journey reference seed.
inline constexpr std::string_view kPartnerCommandStates[] = {state_key::storage, state_key::security,
                                                              state_key::partner_site, state_key::log};
inline constexpr std::string_view kSeededPartnerCommandStates[] = {
    state_key::storage, state_key::security, state_key::partner_site, state_key::product_boot_contract,
    state_key::log};

// ---- reply steps ---------------------------------------------------------------------------

namespace detail {

template <class Dto>
using KeptReading = std::optional<fellgrove::records::RecordReading<Dto>>;

template <fellgrove::journey::PartnerReply Dto>
std::expected<void, std::string> read_reply_text(std::string_view text, std::any& kept) {
  auto& reading = kept.emplace<KeptReading<Dto>>();
  return fellgrove::journey::read_orlendel_reply_text<Dto>(text, reading);
}

// The record of the reply: the one read from its text, else read from the outcome.
template <fellgrove::journey::PartnerReply Dto>
fellgrove::Result<Dto> reply_record(fellgrove::api::ApiCallOutcome outcome, std::any& kept, std::string_view label) {
  if constexpr (fellgrove::journey::ReadableRecord<Dto>) {
    if (auto* reading = std::any_cast<KeptReading<Dto>>(&kept); reading != nullptr && reading->has_value()) {
      return fellgrove::journey::parse_orlendel_response<Dto>(std::move(**reading), label);
    }
  }
  return fellgrove::journey::parse_orlendel_response<Dto>(std::move(outcome), label);
}

template <fellgrove::journey::PartnerReply Dto>
fellgrove::Result<JsonText> answer_record(CommandCall&, fellgrove::api::ApiCallOutcome outcome, std::any kept,
                                          std::string_view label) {
  auto record = reply_record<Dto>(std::move(outcome), kept, label);
  if (!record) return fellgrove::fail(std::move(record.error()));
  return JsonText{fellgrove::journey::to_json_reply(std::move(*record))};
}

template <fellgrove::journey::PartnerReply Dto, auto Work>
fellgrove::Result<JsonText> answer_record_with(CommandCall& call, fellgrove::api::ApiCallOutcome outcome,
                                               std::any kept, std::string_view label) {
  auto record = reply_record<Dto>(std::move(outcome), kept, label);
  if (!record) return fellgrove::fail(std::move(record.error()));
  auto done = Work(call, std::move(*record));
  if (!done) return fellgrove::fail(std::move(done.error()));
  if constexpr (std::is_same_v<decltype(done), fellgrove::Status>) {
    return JsonText{"null"};
  } else {
    return JsonText{fellgrove::journey::to_json_reply(std::move(*done))};
  }
}

template <fellgrove::journey::PartnerReply Dto>
constexpr auto kReadReplyText = [] {
  if constexpr (fellgrove::journey::ReadableRecord<Dto>) {
    return &read_reply_text<Dto>;
  } else {
    return static_cast<std::expected<void, std::string> (*)(std::string_view, std::any&)>(nullptr);
  }
}();

}  // namespace detail

// The reply read as `Dto` and answered as it was read.
template <fellgrove::journey::PartnerReply Dto>
inline constexpr PartnerReplyStep partner_reply{detail::kReadReplyText<Dto>, &detail::answer_record<Dto>};

// The reply read as `Dto`, then handed to `Work`, which answers the reply record (a Result of
// a record) or nothing (a Status: the command answers null).
template <fellgrove::journey::PartnerReply Dto, auto Work>
inline constexpr PartnerReplyStep partner_reply_with{detail::kReadReplyText<Dto>, &detail::answer_record_with<Dto, Work>};

// For a reply that is read (any JSON) and dropped: the command answers null.
inline fellgrove::Status drop_reply(CommandCall&, nlohmann::json) { return {}; }

// ---- deriving the command rows ---------------------------------------------------------------

namespace detail {

template <const auto& Rows, std::size_t I>
asio::awaitable<CommandResult> partner_command_body(CommandCall& call) {
  co_return co_await run_partner_command(call, Rows[I]);
}

template <const auto& Rows, std::size_t... I>
constexpr auto partner_specs(std::index_sequence<I...>) {
  return std::array<CommandSpec, sizeof...(I)>{CommandSpec{.name = Rows[I].name,
                                                           .states = Rows[I].states,
                                                           .args = Rows[I].args,
                                                           .session = true,
                                                           .label = Rows[I].label,
                                                           .async_body = &partner_command_body<Rows, I>}...};
}

}  // namespace detail

// The registry rows of a family's commands, one per row, in the family's order.
template <const auto& Rows>
inline constexpr auto partner_command_specs = detail::partner_specs<Rows>(std::make_index_sequence<std::size(Rows)>{});

}  // namespace solvenar
