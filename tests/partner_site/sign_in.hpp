#pragma once
// The site's sign-in checks, answering as the partner platform does. A wrong login or password is
// refused with WordPress's own error codes and messages ("invalid_email" for an unknown e-mail
// address, "invalid_username" for an unknown user name, "incorrect_password" for a known member
// with another password). The login route is guarded as the site's login-limiting security
// plug-in guards it: after kLoginRetries wrong passwords in a row a member's login is locked for
// kLoginLockSeconds ("too_many_retries", 403), even with the right password; a sign-in clears the
// count. Called under the site's lock; refusals are thrown as Refusal (route_kit.hpp).

#include <cstdint>
#include <string_view>

#include "community.hpp"

namespace solvenar::partner_site {

inline constexpr int kLoginRetries = 5;
inline constexpr std::int64_t kLoginLockSeconds = 20 * 60;

// The member that `login` (user name or e-mail) and `password` sign in; the platform's refusal
// otherwise. `base_url` forms the lost-password link of the refusal's message.
const Member& authenticate(const Community& community, std::string_view login, std::string_view password,
                           std::string_view base_url);

// As authenticate, with the lock-out of the login route (at `now`, seconds since the epoch).
const Member& authenticate_login(Community& community, std::string_view login, std::string_view password,
                                 std::string_view base_url, std::int64_t now);

}  // namespace solvenar::partner_site
