#pragma once
// The frame that every command calling the partner site runs in, written once.
//
// Its prelude (`start_partner_command`) is what every such command does first: it takes the
// store, reads the session user's saved partner sign-in ("wordpress-member") as the command needs
// it (none saved ends a command that needs one with the text that names what it does), and, when
// asked, ensures the journey reference seed. A command whose request is one endpoint of the site
// is then one table row, run by `run_partner_command`; a command whose call is a service of its
// own (the member login, the journal refresh) goes on from the prelude with `open_partner_call`.
//
// A family of commands declares its rows as a constexpr array and registers the command rows
// derived from it (or one row, `partner_command_spec`, among rows of its own):
//
//   constexpr PartnerCommand kRows[] = {
//       {.name = "load_seralune_week", .states = ..., .args = ..., .label = "Load Seralune week {weekNumber}",
//        .partner = {.prelude = {.needs_credentials_to = "load journey discussions and journals"},
//                    .endpoint = "wordpress/orlendel-journey-week", .reply_label = "journey week",
//                    .inputs = week_inputs, .reply = partner_reply_with<WordpressJourneyWeekDto, week_view>}},
//   };
//   std::span<const CommandSpec> family() { return partner_command_specs<kRows>; }
//
// The dispatcher takes the states and arguments, starts the timer, checks the session, wipes the
// session copy and writes the timing line. A row does the rest: a local command (no endpoint)
// drops its session copy at once and runs its work; a partner command runs the prelude, builds
// the authorization input (and, where the row sends the sign-in itself, checks it as a member
// login does and adds it) and the command's own inputs, sends the endpoint through the partner
// executor (its one retry included, as the row's repeat rule allows), maps a missing route when
// the row says so, and hands the outcome to the row's reply step, which reads it straight into
// the command's record and answers the record writer's finished JSON text. The credential copy
// wipes itself when the call ends, on every path.
//
// No state of its own: each call is one task; rows are immutable tables.

#include <any>
#include <array>
#include <cstddef>
#include <expected>
#include <memory>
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
#include "security/cloud_credentials.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/calls/api_input_value.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"
#include "support/record_text_reading.hpp"

namespace solvenar {

// ---- the prelude -----------------------------------------------------------------------------

// How a command takes the saved partner sign-in.
enum class SavedSignIn {
  Required,  // none saved ends the command
  IfSaved,   // the command goes on without one (the saved sign-in, which then answers null)
  NotRead,   // the command signs in with a login typed for it
};

// How a command that requires the saved sign-in fails without one: with the bare text, or with
// it as a Security error.
enum class MissingSignIn { BareText, SecurityError };

struct PartnerPrelude {
  SavedSignIn sign_in = SavedSignIn::Required;
  // What the command does, as the error without a saved sign-in names it: "Saved WordPress
  // credentials are required to {needs_credentials_to}".
  std::string_view needs_credentials_to{};
  MissingSignIn missing = MissingSignIn::BareText;
  bool ensure_seed = false;  // the journey reference seed runs once the sign-in is read
};

// What the prelude hands on: the call's store and the saved sign-in (none when it was not read,
// or none is saved and the command goes on without one).
struct PartnerCommandStart {
  std::shared_ptr<fellgrove::StorageState> storage;
  std::optional<fellgrove::SavedCredential> sign_in;
};

// The prelude's failure is the command's error text, as the page receives it.
std::expected<PartnerCommandStart, std::string> start_partner_command(CommandCall& call,
                                                                       const PartnerPrelude& prelude);

// ---- the rows --------------------------------------------------------------------------------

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
  PartnerPrelude prelude{};           // a row always requires the saved sign-in
  std::string_view endpoint{};        // "wordpress/orlendel-..."
  std::string_view reply_label{};     // the words the reply's reading errors name
  bool map_route_error = false;       // a missing plug-in route becomes the update message
  // The request carries the saved sign-in itself: the login, trimmed, and the password as the
  // inputs "login" and "password", each checked first as a member login checks it.
  bool sends_sign_in = false;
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
inline constexpr PartnerReplyStep partner_reply_with{detail::kReadReplyText<Dto>,
                                                     &detail::answer_record_with<Dto, Work>};

// For a reply that is read (any JSON) and dropped: the command answers null.
inline fellgrove::Status drop_reply(CommandCall&, nlohmann::json) { return {}; }

// ---- deriving the command rows ---------------------------------------------------------------

namespace detail {

// A row's request carries the saved sign-in's authorization: it cannot go on without one.
constexpr bool requires_saved_sign_in(const PartnerCommand& row) {
  return row.partner.endpoint.empty() || row.partner.prelude.sign_in == SavedSignIn::Required;
}

constexpr CommandSpec partner_spec(const PartnerCommand& row, AsyncCommandBody body) {
  return CommandSpec{.name = row.name,
                     .states = row.states,
                     .args = row.args,
                     .session = true,
                     .label = row.label,
                     .async_body = body};
}

template <const PartnerCommand& Row>
asio::awaitable<CommandResult> partner_row_body(CommandCall& call) {
  co_return co_await run_partner_command(call, Row);
}

template <const auto& Rows, std::size_t I>
asio::awaitable<CommandResult> partner_rows_body(CommandCall& call) {
  co_return co_await run_partner_command(call, Rows[I]);
}

template <const auto& Rows, std::size_t... I>
constexpr auto partner_specs(std::index_sequence<I...>) {
  static_assert((requires_saved_sign_in(Rows[I]) && ...), "a partner row requires the saved sign-in");
  return std::array<CommandSpec, sizeof...(I)>{partner_spec(Rows[I], &partner_rows_body<Rows, I>)...};
}

}  // namespace detail

// The registry row of one command row, to stand among a family's own rows.
template <const PartnerCommand& Row>
  requires(detail::requires_saved_sign_in(Row))
inline constexpr CommandSpec partner_command_spec = detail::partner_spec(Row, &detail::partner_row_body<Row>);

// The registry rows of a family's commands, one per row, in the family's order.
template <const auto& Rows>
inline constexpr auto partner_command_specs = detail::partner_specs<Rows>(std::make_index_sequence<std::size(Rows)>{});

}  // namespace solvenar
