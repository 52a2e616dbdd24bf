/*
 * Runs the reader account's sign-in and bootstrap, and binds five account commands to their
 * states, arguments and bodies. A body that takes a CommandCall fetches the managed states, then
 * passes plain references to the overload of the same name, which does the work. That overload
 * installs a session only once its earlier steps have succeeded. Creation and bootstrap both get
 * their seed from boot_contract_access, so either one can be the command that fills a fresh store.
 */
#include "commands/auth/reader_account_commands.hpp"

#include "book_reader/reader_account.hpp"
#include "commands/auth/account_commands.hpp"
#include "commands/auth/boot_contract_access.hpp"
#include "services/settings_service/user_settings_service.hpp"
#include "storage/storage_state.hpp"
#include "support/free_memory.hpp"

namespace solvenar {

// A failed sign-in returns before install_session, so it leaves security untouched.
CommandResult login_acim_user(fellgrove::ElementStoreAccess& store, fellgrove::SecurityState& security,
                              fellgrove::ProductUserSettingsState& settings, const fellgrove::AppConfig& config,
                              std::string_view pin) {
  auto session = fellgrove::reader_sign_in(store, pin, settings, config);
  if (!session) return command_error(session.error());
  return install_session(security, *session, fellgrove::kSecurityStateAccessFailed);
}

CommandResult bootstrap_acim_user(fellgrove::ElementStoreAccess& store, fellgrove::SecurityState& security,
                                  fellgrove::ProductUserSettingsState& settings, const fellgrove::LocalProductSeed& seed,
                                  const fellgrove::AppConfig& config, const fellgrove::Argon2Costs& costs) {
  auto session = fellgrove::bootstrap_reader_account(store, seed, settings, config, costs);
  if (!session) return command_error(session.error());
  // In step first, installed second: a failed sync leaves the active session as it was.
  if (auto synced = fellgrove::sync_user_settings(store, settings, session->user_id, session->master_key.span());
      !synced) {
    // The account may already be stored by now. Only the session is withheld, and a repeated call
    // can find that account instead of creating another.
    return command_error(synced.error());
  }
  return install_session(security, *session, fellgrove::kSecurityStateAccessFailed);
}

namespace {

// Owning pointers: the command bodies work on bare references into these states, so the struct
// must stay in scope until the work is done.
struct SignInStates {
  std::shared_ptr<fellgrove::StorageState> storage;
  std::shared_ptr<fellgrove::SecurityState> security;
  std::shared_ptr<fellgrove::ProductUserSettingsState> settings;
};

// Looks the states up in a fixed order and stops at the first one that fails, so the caller
// answers with that state's error.
fellgrove::Result<SignInStates> sign_in_states(const CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return fellgrove::fail(std::move(storage.error()));
  auto security = call.state<fellgrove::SecurityState>(state_key::security);
  if (!security) return fellgrove::fail(std::move(security.error()));
  auto settings = call.state<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
  if (!settings) return fellgrove::fail(std::move(settings.error()));
  return SignInStates{*storage, *security, *settings};
}

// The seed's callbacks refer to the store behind storage, so this local pointer has to outlive the
// call to create_local_user.
CommandResult create_local_user_with_product_seed(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto contract = boot_contract_access(**storage, call);
  if (!contract) return command_error(contract.error());
  return create_local_user(call, contract->seed);
}

// These lists follow the lookups in the bodies: boot_contract_access needs product_boot_contract,
// and sign_in_states needs storage, security and product_user_settings. A body that starts using
// another state needs its list extended too.
constexpr std::string_view kCreateStates[] = {state_key::storage, state_key::product_boot_contract,
                                              state_key::product_user_settings, state_key::log};
constexpr std::string_view kSignInStates[] = {state_key::storage, state_key::security,
                                              state_key::product_user_settings, state_key::log};
constexpr std::string_view kLogoutStates[] = {state_key::storage, state_key::security, state_key::log};
// Bootstrap joins both needs: the three states of sign_in_states and the boot contract.
constexpr std::string_view kBootstrapStates[] = {state_key::storage, state_key::security,
                                                 state_key::product_boot_contract, state_key::product_user_settings,
                                                 state_key::log};

using namespace account_args;
// One constant both declares the argument in kPinArgs and reads it in login_acim_user, so the two
// names cannot drift apart.
constexpr SecretTextArg kPin{"pin"};

constexpr ArgSpec kCreateArgs[] = {kName, kEmail, kPhone, kPassword, kPinReminder};
constexpr ArgSpec kLoginArgs[] = {kEmail, kPassword};
constexpr ArgSpec kPinArgs[] = {kPin};

}  // namespace

CommandResult login_acim_user(CommandCall& call) {
  auto states = sign_in_states(call);
  if (!states) return command_error(states.error());
  fellgrove::ElementStoreAccess& store = *states->storage;
  // The PIN opens the reader account: it leaves the arguments for a wiping buffer.
  const fellgrove::SecretString pin = call.secret(kPin);
  // pin.view() borrows from the local pin, which lives until this call has returned.
  return login_acim_user(store, *states->security, *states->settings, call.registry().configuration().values,
                         pin.view());
}

CommandResult bootstrap_acim_user(CommandCall& call) {
  auto states = sign_in_states(call);
  if (!states) return command_error(states.error());
  // Takes the StorageState itself, because the seed works on that type; the sign-in steps below
  // see the same object as an ElementStoreAccess.
  auto contract = boot_contract_access(*states->storage, call);
  if (!contract) return command_error(contract.error());
  fellgrove::ElementStoreAccess& store = *states->storage;
  // No costs are passed, so the key derivation uses kDefaultArgon2Costs. The result is kept in a
  // variable so that memory can be given back before returning, whether the bootstrap succeeded or
  // failed.
  CommandResult result = bootstrap_acim_user(store, *states->security, *states->settings, contract->seed,
                                             call.registry().configuration().values);
  // The first bootstrap seeds the books and derives the account's key: both free much.
  fellgrove::return_free_memory();
  return result;
}

namespace {

// The overloaded body names resolve to the CommandCall forms, because the type of .body selects
// them. Logout is the one row that sets .session, and bootstrap has no .args because its PIN comes
// from the configuration.
constexpr CommandSpec kAccountCommands[] = {
    {.name = "create_local_user", .states = kCreateStates, .args = kCreateArgs,
     .label = "Local account creation: email='{email}'", .body = create_local_user_with_product_seed},
    {.name = "login_local_user", .states = kSignInStates, .args = kLoginArgs, .label = "Local login: email='{email}'",
     .body = login_local_user},
    {.name = "logout_local_user", .states = kLogoutStates, .args = kSessionOnlyArgs, .session = true,
     .label = "Local logout", .body = logout_local_user},
    {.name = "login_acim_user", .states = kSignInStates, .args = kPinArgs,
     .label = "Renew Solvenar App ACIM local session", .body = login_acim_user},
    {.name = "bootstrap_acim_user", .states = kBootstrapStates,
     .label = "Bootstrap Solvenar App ACIM local reader", .body = bootstrap_acim_user},
};

}  // namespace

// The span stays valid for the whole run, since the table has static storage.
std::span<const CommandSpec> account_commands() { return kAccountCommands; }

}  // namespace solvenar
