#pragma once
// What every partner command shares: the partner client it sends on. Partner commands are
// coroutine bodies: they never block (requests complete on the HTTP client's thread, pauses are
// timers), so a worker of the command runtime is free while their requests are out.

#include <memory>
#include <string>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

// The partner client of a command: the shared HTTP client of "journalHttpState", the program's
// endpoint registry and the configured partner site.
fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call);

}  // namespace solvenar
