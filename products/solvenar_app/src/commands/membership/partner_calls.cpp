#include "commands/membership/partner_calls.hpp"

#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>


namespace solvenar {

fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call) {
  if (auto client = call.state<fellgrove::wordpress::PartnerClient>(state_key::journal_http)) return **client;
  return fellgrove::fail(fellgrove::CoreError::internal("The partner site client is not available"));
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
