/*
 * Checks a login and password against the community's members and throws a WordPress-style refusal
 * when they do not match. authenticate keeps no state. authenticate_login adds a count of failures
 * and a lock time per member, held in the community, and leaves the wording of ordinary refusals
 * to authenticate.
 */
#include "sign_in.hpp"

#include <algorithm>
#include <string>

#include "route_kit.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

namespace {

// As WordPress's esc_html: the login is the caller's own text.
std::string escaped(std::string_view text) {
  // Works character by character on the input, so the ampersands it writes are not escaped again:
  // "a<b" becomes "a&lt;b".
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#039;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The first match in list order wins. The pointer leads into the member list and lasts only until
// that list changes.
const Member* named_member(const Community& c, std::string_view login) {
  const auto it = std::ranges::find_if(c.members, [&](const Member& m) { return names_member(m, login); });
  return it == c.members.end() ? nullptr : &*it;
}

[[noreturn]] void refuse_wrong_password(std::string_view login, std::string_view base_url) {
  // An at sign in the typed text picks the wording, whichever field matched.
  const bool by_email = login.find('@') != std::string_view::npos;
  refuse(401, "incorrect_password",
         std::string("<strong>Error:</strong> The password you entered for the ") +
             (by_email ? "email address" : "username") + " <strong>" + escaped(login) +
             "</strong> is incorrect. <a href=\"" + std::string(base_url) +
             "/wp-login.php?action=lostpassword\">Lost your password?</a>");
}

[[noreturn]] void refuse_unknown(std::string_view login) {
  if (login.find('@') != std::string_view::npos) {
    refuse(401, "invalid_email", "Unknown email address. Check again or try your username.");
  }
  refuse(401, "invalid_username",
         "<strong>Error:</strong> The username <strong>" + escaped(login) +
             "</strong> is not registered on this site. If you are unsure of your username, try your email "
             "address instead.");
}

[[noreturn]] void refuse_locked(std::int64_t seconds_left) {
  // Rounds up to whole minutes: 60 seconds give 1, 61 give (61 + 59) / 60 = 2, and a full lock of
  // 1200 gives 20.
  const auto minutes = std::max<std::int64_t>(1, (seconds_left + 59) / 60);
  refuse(403, "too_many_retries",
         "<strong>Error</strong>: Too many failed login attempts. Please try again in " + std::to_string(minutes) +
             (minutes == 1 ? " minute." : " minutes."));
}

}  // namespace

const Member& authenticate(const Community& community, std::string_view login, std::string_view password,
                           std::string_view base_url) {
  const auto trimmed = fellgrove::text::trim(login);
  const Member* member = named_member(community, trimmed);
  if (member == nullptr) refuse_unknown(trimmed);
  if (member->password != password) refuse_wrong_password(trimmed, base_url);
  return *member;
}

const Member& authenticate_login(Community& community, std::string_view login, std::string_view password,
                                 std::string_view base_url, std::int64_t now) {
  const Member* member = named_member(community, fellgrove::text::trim(login));
  // An unknown login has no member id to count under, so it is refused without touching the
  // attempts.
  if (member == nullptr) return authenticate(community, login, password, base_url);
  auto& attempts = community.login_attempts[member->id];
  // Tested before the password and without counting the attempt, so trying during a lock does not
  // lengthen it. At locked_until itself the login is open again.
  if (now < attempts.locked_until) refuse_locked(attempts.locked_until - now);
  if (member->password == password) {
    community.login_attempts.erase(member->id);
    return *member;
  }
  // Counts this failure first: with five retries, four wrong passwords get the ordinary refusal
  // and the fifth sets the lock. The count restarts at zero, so five more are needed after the
  // lock ends.
  if (++attempts.failures >= kLoginRetries) {
    attempts = {.failures = 0, .locked_until = now + kLoginLockSeconds};
    refuse_locked(kLoginLockSeconds);
  }
  // The password is already known to be wrong, so this call ends in the refusal and returns no
  // member.
  return authenticate(community, login, password, base_url);
}

}  // namespace solvenar::partner_site
