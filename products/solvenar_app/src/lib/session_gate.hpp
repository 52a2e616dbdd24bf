#pragma once
// The session check of the protected commands: the accounts service's `require_session` on the
// managed storageState and securityState, its answer turned into the command's session copy.
// Stateless; safe to call from any command task.

#include "commands/session_copy.hpp"

namespace solvenar {

SessionCheck require_session_check();

}  // namespace solvenar
