#pragma once
// The signed-in user's session. `LocalSession` is what a login answers; `ActiveSession` is what
// `SecurityState` (the managed state "securityState") holds, at most one, and what the session
// check hands out as a copy. Both keep the master key in a buffer that is zeroed when released.
// The state's lock is held only to copy, replace or clear the session, never while the store
// is used; a lock poisoned by a failed holder stays poisoned and is reported.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "support/core_error.hpp"
#include "support/guarded.hpp"
#include "support/secret.hpp"

namespace fellgrove {

struct LocalSession {
  std::string session_token;  // a version-4 UUID, the Session element's topic
  SecretBytes master_key;     // 32 bytes
  std::string user_id;
};

struct ActiveSession {
  std::string session_token;
  SecretBytes master_key;
  std::string user_id;
};

class SecurityState {
 public:
  // Puts a copy of `session` in place of the held one (whose key is wiped). False only when
  // the lock is poisoned; then nothing changes.
  bool replace(const LocalSession& session);

  // Empties the state when it holds the session of `session_token`; another session, or none,
  // is left as it is. False only when the lock is poisoned.
  bool clear_if(std::string_view session_token);

  // A copy of the held session: Internal "Failed to lock security state" when poisoned,
  // Security "User not authenticated" when empty.
  Result<ActiveSession> current();

 private:
  Guarded<std::optional<ActiveSession>> session_;
};

inline constexpr std::string_view kSecurityStateAccessFailed = "Failed to access Solvenar App security state";

// The session put in place for the reader commands: fails with the plain text above.
std::expected<void, std::string> store_active_session(SecurityState& state, const LocalSession& session);

Result<ActiveSession> current_session(SecurityState& state);

}  // namespace fellgrove
