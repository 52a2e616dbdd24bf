/*
 * Runs one table row as a coroutine: a row with an endpoint goes through the prelude, gathers its
 * inputs, sends the request and turns the outcome into the command's reply, while a row without
 * one runs its local work. Secrets set the order: the saved sign-in is dropped once the
 * authorization input is built, and the input map is wiped on each failure that comes before the
 * request takes it over. A failed step ends the command with its error text.
 */
#include "commands/partner/partner_command_frame.hpp"

#include <any>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "boot/product_boot_contract_state.hpp"
#include "commands/partner/partner_calls.hpp"
#include "journey/reference_seed.hpp"
#include "services/orlendel_wordpress_service/member_login.hpp"
#include "services/orlendel_wordpress_service/partner_authorization.hpp"
#include "services/orlendel_wordpress_service/partner_errors.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"

namespace solvenar {
namespace {

namespace api = fellgrove::api;
namespace wp = fellgrove::wordpress;

CommandResult answer(fellgrove::Result<JsonText> reply) {
  if (!reply) return command_error(reply.error());
  return CommandValue(std::move(*reply));
}

std::string missing_sign_in_text(const PartnerPrelude& prelude) {
  // For a row that needs credentials to "load journey discussions and journals", the bare text
  // reads "Saved WordPress credentials are required to load journey discussions and journals"; the
  // other form wraps the same words as a security error.
  std::string text = fmt::format("Saved WordPress credentials are required to {}", prelude.needs_credentials_to);
  if (prelude.missing == MissingSignIn::BareText) return text;
  return fellgrove::fmt_core_error(fellgrove::CoreError::security(std::move(text)));
}

asio::awaitable<CommandResult> run_partner_step(CommandCall& call, const PartnerStep& step) {
  auto start = start_partner_command(call, step.prelude);
  if (!start) co_return command_error(std::move(start.error()));

  api::ApiInputValues inputs;
  // The dereference relies on the row requiring a saved sign-in, which the row templates check at
  // compile time. The reference is dead after the reset below.
  const fellgrove::SavedCredential& sign_in = *start->sign_in;
  if (step.sends_sign_in) {
    if (auto added = wp::add_member_sign_in_inputs(inputs, sign_in.email, sign_in.password.view()); !added) {
      api::wipe_input_values(inputs);
      co_return command_error(added.error());
    }
  }
  inputs.insert(wp::partner_authorization_header(sign_in.email, sign_in.password.view()));
  // The inputs now carry what the request needs, so this copy goes before the row's own inputs are
  // built and the request is awaited.
  start->sign_in.reset();
  if (auto built = step.inputs(call, inputs); !built) {
    api::wipe_input_values(inputs);
    co_return command_error(built.error());
  }

  auto opening = open_partner_call(call, *start->storage);
  if (!opening) {
    api::wipe_input_values(inputs);
    co_return command_error(opening.error());
  }
  // Copied out first, because the client is moved into the request and the route error mapping
  // still needs the domain.
  const std::string domain = opening->client.site.domain;
  // The reply's text goes straight into the row's record; a repeated call reads afresh.
  std::any kept;
  const api::JsonReplyReader read_reply = [&step, &kept](std::string_view text) {
    return step.reply.read(text, kept);
  };
  // The context holds only a pointer, so the reader and what it captures must stay in this frame
  // across the await. Without a reader, `kept` reaches the answer step empty.
  if (step.reply.read != nullptr) opening->context.json_reader = &read_reply;
  auto outcome = co_await wp::execute_partner_request(std::move(opening->client), std::move(opening->context),
                                                      std::string(step.endpoint), std::move(inputs), step.repeat);
  if (!outcome) {
    if (step.map_route_error) co_return command_error(wp::map_partner_route_error(std::move(outcome.error()), domain));
    co_return command_error(outcome.error());
  }
  co_return answer(step.reply.answer(call, std::move(*outcome), std::move(kept), step.reply_label));
}

}  // namespace

std::expected<PartnerCommandStart, std::string> start_partner_command(CommandCall& call,
                                                                       const PartnerPrelude& prelude) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  PartnerCommandStart start{std::move(*storage), std::nullopt};

  if (prelude.sign_in != SavedSignIn::NotRead) {
    auto saved = saved_partner_sign_in(*start.storage, call);
    if (!saved) return command_error(saved.error());
    // Under IfSaved, an empty sign-in is handed on instead of ending the command.
    if (!saved->has_value() && prelude.sign_in == SavedSignIn::Required) {
      return command_error(missing_sign_in_text(prelude));
    }
    start.sign_in = std::move(*saved);
  }

  // Seeding follows the sign-in check, so a command that ends for want of a sign-in never starts
  // it.
  if (prelude.ensure_seed) {
    auto contract = call.state<fellgrove::ProductBootContractState>(state_key::product_boot_contract);
    if (!contract) return command_error(contract.error());
    if (auto seeded = fellgrove::journey::ensure_journey_reference_seed(*start.storage,
                                                                        (*contract)->contract().seed_records);
        !seeded) {
      return command_error(seeded.error());
    }
  }
  return start;
}

asio::awaitable<CommandResult> run_partner_command(CommandCall& call, const PartnerCommand& row) {
  if (row.partner.endpoint.empty()) {
    // A local command needs no key: its session copy goes before its work.
    call.wipe_session();
    co_return row.local(call);
  }
  co_return co_await run_partner_step(call, row.partner);
}

}  // namespace solvenar
