#pragma once
// The shared account commands: create_local_user creates a person's local account (on a store
// never used before, after writing the product's built-in local content), login_local_user
// signs a person in and makes the new session the active one, logout_local_user ends the
// session it checked. The product wraps them in its own rows (it supplies the one-time seed);
// the command road takes the states and arguments, runs logout's session check and writes the
// timing line. Passwords leave the arguments for a wiping buffer at once.
//
// Each call runs on its own task. The security state's lock is held only to install or clear a
// session, never while the store is worked on. A new session becomes the active one only after
// every step of its login succeeded; a logout clears the active session only when it is the one
// it checked.

#include <string>
#include <string_view>

#include "book_reader/first_account_seed.hpp"
#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "security/security_state.hpp"
#include "storage/element_store_access.hpp"
#include "services/settings_service/product_user_settings_state.hpp"

namespace solvenar {

inline constexpr std::string_view kUserCreated = "User created successfully";
inline constexpr std::string_view kLoginSecurityStateFailed = "Failed to access security state";
inline constexpr std::string_view kLogoutSecurityStateFailed = "Failed to lock security state";

// The arguments the bodies read; the product's rows declare them.
namespace account_args {
inline constexpr TextArg kName{"name"};
inline constexpr TextArg kEmail{"email"};
inline constexpr TextArg kPhone{"phone"};
inline constexpr SecretTextArg kPassword{"password"};
inline constexpr OptionalTextArg kPinReminder{"pinReminder"};
}  // namespace account_args

std::string content_seed_failed_text(const fellgrove::CoreError& error);  // "Failed to initialize local product content: {}"
std::string seed_mark_failed_text(const fellgrove::CoreError& error);  // "Failed to finalize local product initialization: {}"
std::string settings_sync_failed_text(const fellgrove::CoreError& error);  // "Failed to sync user settings IAM structure: {}"

// The bodies, on the call's managed states ("storageState", "securityState",
// "productUserSettingsState"); create_local_user seeds through `seed`.
CommandResult create_local_user(CommandCall& call, const fellgrove::LocalProductSeed& seed);
CommandResult login_local_user(CommandCall& call);
CommandResult logout_local_user(CommandCall& call);

// The same steps on a store seen through `store`.
CommandResult create_local_user(fellgrove::ElementStoreAccess& store, const fellgrove::LocalProductSeed& seed,
                                const fellgrove::ProductUserSettingsState& settings, CommandCall& call);
CommandResult login_local_user(fellgrove::ElementStoreAccess& store, fellgrove::SecurityState& security,
                               fellgrove::ProductUserSettingsState& settings, CommandCall& call);

// Replaces the active session with `session` and answers its token as JSON; when the security
// lock is poisoned nothing is installed and `lock_failed` is the answer.
CommandResult install_session(fellgrove::SecurityState& security, const fellgrove::LocalSession& session,
                              std::string_view lock_failed);

}  // namespace solvenar
