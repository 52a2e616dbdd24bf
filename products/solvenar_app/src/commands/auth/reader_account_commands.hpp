#pragma once
// The product's account commands: the reader account commands login_acim_user (sign the
// reader account in with a PIN the caller sends) and bootstrap_acim_user (find or create the
// reader account, on a fresh store after the one-time local seed, and sign it in with the
// configured PIN), and the registry rows of all five account commands, the three shared ones
// wrapped with the product's seed. Both reader commands answer the new session's token; the
// session becomes the active one only after every step succeeded. Neither needs a session.
// Each call runs on its own task; bootstraps at once find or create one reader account.

#include <span>

#include "book_reader/first_account_seed.hpp"
#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "config/app_config.hpp"
#include "security/password_key.hpp"
#include "security/security_state.hpp"
#include "storage/element_store_access.hpp"
#include "services/settings_service/product_user_settings_state.hpp"

namespace solvenar {

// The bodies, on the call's managed states and the configuration values of "app.ini".
CommandResult login_acim_user(CommandCall& call);
CommandResult bootstrap_acim_user(CommandCall& call);

// The same steps on a store seen through `store`, with the given seed and configuration.
CommandResult login_acim_user(fellgrove::ElementStoreAccess& store, fellgrove::SecurityState& security,
                              fellgrove::ProductUserSettingsState& settings, const fellgrove::AppConfig& config,
                              std::string_view pin);
CommandResult bootstrap_acim_user(fellgrove::ElementStoreAccess& store, fellgrove::SecurityState& security,
                                  fellgrove::ProductUserSettingsState& settings, const fellgrove::LocalProductSeed& seed,
                                  const fellgrove::AppConfig& config,
                                  const fellgrove::Argon2Costs& costs = fellgrove::kDefaultArgon2Costs);

// The rows of create_local_user, login_local_user, logout_local_user, login_acim_user and
// bootstrap_acim_user.
std::span<const CommandSpec> account_commands();

}  // namespace solvenar
