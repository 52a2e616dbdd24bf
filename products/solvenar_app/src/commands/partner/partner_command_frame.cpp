#include "commands/partner/partner_command_frame.hpp"

#include <any>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "boot/product_boot_contract_state.hpp"
#include "commands/partner/partner_calls.hpp"
#include "journey/reference_seed.hpp"
#include "services/orlendel_wordpress_service/partner_authorization.hpp"
#include "services/orlendel_wordpress_service/partner_errors.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {
namespace {

namespace api = fellgrove::api;
namespace wp = fellgrove::wordpress;

CommandResult answer(fellgrove::Result<JsonText> reply) {
  if (!reply) return command_error(reply.error());
  return CommandValue(std::move(*reply));
}

asio::awaitable<CommandResult> run_partner_step(CommandCall& call, const PartnerCommand& row) {
  const PartnerStep& step = row.partner;
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) co_return command_error(storage.error());

  auto credential = saved_partner_sign_in(**storage, call);
  if (!credential) co_return command_error(credential.error());
  if (!credential->has_value()) {
    co_return command_error(fmt::format("Saved WordPress credentials are required to {}", step.needs_credentials_to));
  }

  if (step.ensure_seed) {
    auto contract = call.state<fellgrove::ProductBootContractState>(state_key::product_boot_contract);
    if (!contract) co_return command_error(contract.error());
    if (auto seeded = fellgrove::journey::ensure_journey_reference_seed(**storage, (*contract)->contract().seed_records);
        !seeded) {
      co_return command_error(seeded.error());
    }
  }

  api::ApiInputValues inputs;
  inputs.insert(wp::partner_authorization_header((*credential)->email, (*credential)->password.view()));
  credential->reset();
  if (auto built = step.inputs(call, inputs); !built) {
    api::wipe_input_values(inputs);
    co_return command_error(built.error());
  }

  auto opening = open_partner_call(call, **storage);
  if (!opening) {
    api::wipe_input_values(inputs);
    co_return command_error(opening.error());
  }
  const std::string domain = opening->client.site.domain;
  // The reply's text goes straight into the row's record; a repeated call reads afresh.
  std::any kept;
  const api::JsonReplyReader read_reply = [&step, &kept](std::string_view text) {
    return step.reply.read(text, kept);
  };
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

asio::awaitable<CommandResult> run_partner_command(CommandCall& call, const PartnerCommand& row) {
  if (row.partner.endpoint.empty()) {
    // A local command needs no key: its session copy goes before its work.
    call.wipe_session();
    co_return row.local(call);
  }
  co_return co_await run_partner_step(call, row);
}

}  // namespace solvenar
