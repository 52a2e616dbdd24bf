#pragma once
// What every partner command shares: the partner client it sends on and the step that runs a
// command's coroutine to its end.
//
// `finish_partner_command` runs the coroutine on a private event loop on the calling thread:
// the command road hands bodies a thread and wants their result back on it. The coroutine
// itself never blocks (requests complete on the HTTP client's thread, pauses are timers), so
// moving it onto the runtime's executor is a change of this one function once the road runs
// coroutine bodies.

#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

// The partner client of a command: the shared HTTP client of "journalHttpState", the program's
// endpoint registry and the configured partner site.
fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call);

CommandResult finish_partner_command(asio::awaitable<CommandResult> body);

}  // namespace solvenar
