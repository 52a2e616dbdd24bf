/*
 * Creates local accounts and signs users in and out, turning each failure into a command error.
 * The handlers that take no store fetch the states they need from the call and return at the first
 * one they cannot get; creation and sign-in then pass to the overloads that work on those states.
 * Sign-in runs login, settings sync and session installation in that order and replies with the
 * session token. Sign-out removes the session from the store before it clears the security state.
 */
#include "commands/auth/account_commands.hpp"

#include <fmt/format.h>

#include "security/local_accounts.hpp"
#include "security/local_login.hpp"
#include "services/settings_service/user_settings_service.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

using fellgrove::CoreError;
using fellgrove::fmt_core_error;
using namespace account_args;

// The prefixes of these three texts tell a failure in the surrounding steps from one in the
// creation or login itself, whose error is passed on without a prefix.
std::string content_seed_failed_text(const CoreError& error) {
  return fmt::format("Failed to initialize local product content: {}", fmt_core_error(error));
}
std::string seed_mark_failed_text(const CoreError& error) {
  return fmt::format("Failed to finalize local product initialization: {}", fmt_core_error(error));
}
std::string settings_sync_failed_text(const CoreError& error) {
  return fmt::format("Failed to sync user settings IAM structure: {}", fmt_core_error(error));
}

// Replies with the token only once the security state has taken the session; otherwise the caller
// gets `lock_failed` as the error and no token.
CommandResult install_session(fellgrove::SecurityState& security, const fellgrove::LocalSession& session,
                              std::string_view lock_failed) {
  if (!security.replace(session)) return command_error(std::string(lock_failed));
  return nlohmann::ordered_json(session.session_token);
}

// Hands the creation as a callback to create_account_on_seeded_store, which reports the step that
// failed along with the error. On success the reply is the string that create_human_user returned.
CommandResult create_local_user(fellgrove::ElementStoreAccess& store, const fellgrove::LocalProductSeed& seed,
                                const fellgrove::ProductUserSettingsState& settings, CommandCall& call) {
  // Held as a local so that the view used inside the callback has an owner for the whole call.
  const fellgrove::SecretString password = call.secret(kPassword);
  // The callback returns only a Status, so the created string leaves it through this variable.
  std::string reply;
  // Captures by reference, so it must not be kept or run after this function returns.
  auto create = [&]() -> fellgrove::Status {
    auto created = fellgrove::create_human_user(store, call[kName], call[kEmail], call[kPhone], password.view(),
                                                call[kPinReminder],
                                                settings.definitions);
    if (!created) return fellgrove::fail(std::move(created.error()));
    reply = std::move(*created);
    return {};
  };
  auto done = fellgrove::create_account_on_seeded_store(store, seed, create);
  if (!done) {
    const CoreError& error = done.error().error;
    // Each case returns. A step added to the enum needs its own case here, since leaving the
    // switch leads on to the success reply.
    switch (done.error().step) {
      case fellgrove::SeededCreationStep::Seed: return command_error(content_seed_failed_text(error));
      case fellgrove::SeededCreationStep::Mark: return command_error(seed_mark_failed_text(error));
      case fellgrove::SeededCreationStep::Check:
      case fellgrove::SeededCreationStep::Create: return command_error(error);
    }
  }
  return nlohmann::ordered_json(reply);
}

// The sync needs the user id and master key that the login result carries, so it can only follow
// the login. A failed login or sync returns before the security state is touched.
CommandResult login_local_user(fellgrove::ElementStoreAccess& store, fellgrove::SecurityState& security,
                               fellgrove::ProductUserSettingsState& settings, CommandCall& call) {
  const fellgrove::SecretString password = call.secret(kPassword);
  auto session = fellgrove::login_human_user(store, call[kEmail], password.view(), settings);
  if (!session) return command_error(session.error());
  // The settings are brought in step before the new session replaces the active one, so a
  // failed login never leaves a session that its caller was not given.
  if (auto synced = fellgrove::sync_user_settings(store, settings, session->user_id, session->master_key.span());
      !synced) {
    return command_error(settings_sync_failed_text(synced.error()));
  }
  return install_session(security, *session, kLoginSecurityStateFailed);
}

CommandResult create_local_user(CommandCall& call, const fellgrove::LocalProductSeed& seed) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto settings = call.state<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
  if (!settings) return command_error(settings.error());
  // The first star opens the result and the second the handle inside it. The handle is a local of
  // this function, so it outlives the overload that uses the reference.
  fellgrove::ElementStoreAccess& store = **storage;
  return create_local_user(store, seed, **settings, call);
}

// When several states cannot be had, the order of the fetches decides which error is reported:
// storage, then security, then settings.
CommandResult login_local_user(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto security = call.state<fellgrove::SecurityState>(state_key::security);
  if (!security) return command_error(security.error());
  auto settings = call.state<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
  if (!settings) return command_error(settings.error());
  fellgrove::ElementStoreAccess& store = **storage;
  return login_local_user(store, **security, **settings, call);
}

// If the store cannot remove the session, the security state is left as it was. If clear_if fails,
// the error is reported although the store removal has already succeeded.
CommandResult logout_local_user(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto security = call.state<fellgrove::SecurityState>(state_key::security);
  if (!security) return command_error(security.error());
  fellgrove::ElementStoreAccess& store = **storage;
  const std::string& token = call.session().session_token;
  if (auto removed = fellgrove::logout_session(store, token); !removed) return command_error(removed.error());
  // Only the session this call checked: one installed meanwhile by another sign-in stays.
  if (!(*security)->clear_if(token)) return command_error(std::string(kLogoutSecurityStateFailed));
  // A sign-out has nothing to hand back, so success is a null reply.
  return nullptr;
}

}  // namespace solvenar
