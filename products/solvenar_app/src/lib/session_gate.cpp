#include "lib/session_gate.hpp"

#include "commands/command_spec.hpp"
#include "security/session_check.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

SessionCheck require_session_check() {
  return [](const StateRegistry& states, std::string_view token) -> fellgrove::Result<SessionCopy> {
    auto storage = states.find<fellgrove::StorageState>(state_key::storage);
    auto security = states.find<fellgrove::SecurityState>(state_key::security);
    // Every protected command takes both states before the check runs; a gap is the program's fault.
    if (!storage || !security)
      return fellgrove::fail(fellgrove::CoreError::internal("session check without storageState and securityState"));
    auto active = fellgrove::require_session(*storage, *security, token);
    if (!active) return fellgrove::fail(std::move(active.error()));
    return SessionCopy{std::move(active->session_token), std::move(active->master_key), std::move(active->user_id)};
  };
}

}  // namespace solvenar
