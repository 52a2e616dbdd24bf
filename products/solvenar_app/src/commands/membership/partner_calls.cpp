#include "commands/membership/partner_calls.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include "config/app_config.hpp"
#include "services/api_layer/journal_http_state.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"


namespace solvenar {

fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call) {
  // A whole partner client registered under the key (a test's stand-in site) is used as it is.
  if (auto ready = call.registry().find<fellgrove::wordpress::PartnerClient>(state_key::journal_http)) return *ready;
  auto http = call.state<fellgrove::api::JournalHttpState>(state_key::journal_http);
  if (!http) return fellgrove::fail(http.error());
  auto config = fellgrove::read_app_config();
  if (!config) return fellgrove::fail(config.error());
  return fellgrove::wordpress::PartnerClient{(*http)->client(), fellgrove::api::api_endpoint_lookup(),
                                             {config->partner_site_address, config->partner_domain}};
}

CommandResult finish_partner_command(asio::awaitable<CommandResult> body) {
  asio::io_context loop;
  auto result = asio::co_spawn(loop, std::move(body), asio::use_future);
  loop.run();
  try {
    return result.get();
  } catch (const std::exception& e) {
    return command_error(fellgrove::CoreError::internal(e.what()));
  }
}

}  // namespace solvenar
