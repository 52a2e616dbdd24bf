#pragma once
// The copy of the active local session that a protected command works with. Its master key wipes
// itself when released; the command road also wipes it explicitly before writing its timing line.

#include <functional>
#include <string>
#include <string_view>

#include "commands/state_registry.hpp"
#include "support/core_error.hpp"
#include "support/secret.hpp"

namespace solvenar {

struct SessionCopy {
  std::string session_token;
  fellgrove::SecretBytes master_key;
  std::string user_id;

  void wipe() { master_key.wipe(); }
};

// The session check that protected commands run on their "sessionToken" argument: a copy of the
// active session, or the check's error. Supplied by the accounts service through the dispatcher.
using SessionCheck = std::function<fellgrove::Result<SessionCopy>(const StateRegistry&, std::string_view token)>;

}  // namespace solvenar
