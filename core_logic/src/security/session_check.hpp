#pragma once
// The check that every protected command runs on its "sessionToken": the token must be the
// active session's and its stored `Session` must exist, be well formed, belong to that user and
// not have expired (an expired one is deleted). The active session is copied under the
// security lock; the rest runs on the copy without it. Answers a copy of the `ActiveSession`,
// whose key is wiped when the caller releases it.

#include <string>
#include <string_view>

#include "security/security_state.hpp"
#include "storage/element_store_access.hpp"
#include "support/time.hpp"

namespace fellgrove {

inline constexpr std::string_view kInvalidSessionToken = "Invalid session token";
inline constexpr std::string_view kSessionExpired = "Session expired. Please log in again.";

// The stored session's user id; `now` decides expiry (expired at or after "expires_at").
Result<std::string> validate_stored_session(ElementStoreAccess& store, std::string_view session_token,
                                            timefmt::Instant now);
Result<std::string> validate_stored_session(ElementStoreAccess& store, std::string_view session_token);

Result<ActiveSession> validate_session_token(ElementStoreAccess& store, SecurityState& security,
                                             std::string_view session_token);

// The same check on the command's managed states.
Result<ActiveSession> require_session(ElementStoreAccess& store, SecurityState& security,
                                      std::string_view session_token);

}  // namespace fellgrove
