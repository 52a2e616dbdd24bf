/*
 * Each method takes the lock on the one optional session first and gives up before touching it
 * when the lock fails; the writers then answer false, while current() passes on the lock's own
 * error.
 */
#include "security/security_state.hpp"

namespace fellgrove {

namespace {
constexpr std::string_view kLockFailed = "Failed to lock security state";
}

bool SecurityState::replace(const LocalSession& session) {
  auto held = session_.lock(kLockFailed);
  if (!held) return false;
  ActiveSession copy{session.session_token, session.master_key, session.user_id};
  **held = std::move(copy);  // the replaced session's key is wiped by its destructor
  return true;
}

bool SecurityState::clear_if(std::string_view session_token) {
  auto held = session_.lock(kLockFailed);
  if (!held) return false;
  if (**held && (**held)->session_token == session_token) (*held)->reset();
  return true;
}

Result<ActiveSession> SecurityState::current() {
  auto held = session_.lock(kLockFailed);
  if (!held) return fail(held.error());
  if (!**held) return fail(CoreError::security("User not authenticated"));
  // The stars unwrap the lock result, the guard and the optional in turn; the copy is made while
  // the lock is still held.
  return ***held;
}

std::expected<void, std::string> store_active_session(SecurityState& state, const LocalSession& session) {
  if (!state.replace(session)) return std::unexpected(std::string(kSecurityStateAccessFailed));
  return {};
}

Result<ActiveSession> current_session(SecurityState& state) { return state.current(); }

}  // namespace fellgrove
