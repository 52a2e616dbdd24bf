/*
 * Brings the program from its configuration to a registry of managed states. The default services
 * bind each replaceable step to its real function, and the setup step calls them in a fixed order,
 * returning the error text at the first failure. Checks on names and folder ownership come before
 * the lock, and the lock before the store is opened. The registry is filled only after the last
 * step that can return an error, so a caller gets a complete one or none.
 */
#include "lib/setup_hook.hpp"

#include <fmt/format.h>

#include "boot/isolation_contract.hpp"
#include "boot/product_boot_contract_state.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "commands/command_spec.hpp"
#include "commands/interview/interview_state.hpp"
#include "security/security_state.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/product_folder_lock.hpp"
#include "storage/product_folder_ownership.hpp"
#include "support/private_files.hpp"
#include "lib/log_bridge.hpp"
#include "identity/product.hpp"

namespace solvenar {

SetupServices default_setup_services() {
  SetupServices s;
  s.read_configuration = [] { return fellgrove::read_configuration(); };
  s.new_storage_state = [](const fellgrove::BootConfig& config, std::string_view product_name,
                           std::optional<std::string_view> identifier, std::span<const std::string_view> dimensions) {
    // The store's constructor function takes a span of strings, so the views are copied; the
    // vector must live until the call returns, as the span only points into it.
    const std::vector<std::string> names(dimensions.begin(), dimensions.end());
    return fellgrove::new_storage_state(config, product_name, identifier, std::span<const std::string>(names));
  };
  s.check_isolation_contract = fellgrove::check_isolation_contract;
  s.initialize_storage = [](fellgrove::StorageState& store) { return store.initialize_storage(); };
  s.product_boot_contract = [](const fellgrove::AppConfig& config) { return product_boot_contract(config); };
  s.new_partner_site_state = [](const fellgrove::AppConfig& config, const std::optional<asio::any_io_executor>& transfers) {
    // Without an executor the other overload is called, not this one with an empty value.
    return transfers ? fellgrove::wordpress::new_partner_site_state(config, *transfers)
                     : fellgrove::wordpress::new_partner_site_state(config);
  };
  return s;
}

std::string setup_failure_text(std::string_view step_error) {
  // Compared by content, so the step must return this text unchanged for it to be shown without
  // the prefix.
  if (step_error == kAlreadyRunningText) return std::string(step_error);
  return fmt::format("Failed to setup app: error encountered during setup hook: {}", step_error);
}

std::expected<std::shared_ptr<StateRegistry>, std::string> setup_hook(ShellHandle* app, std::string product_name,
                                                                      const SetupServices& services,
                                                                      std::shared_ptr<fellgrove::LogState>* log_out,
                                                                      std::optional<asio::any_io_executor> transfers,
                                                                      std::filesystem::path* folder_out) {
  using fellgrove::LogLevel;
  auto log = fellgrove::new_log_state();
  // Handed out before anything can fail, so the caller can read the log after an early return too.
  if (log_out != nullptr) *log_out = log;
  // Attached before the first line is appended, so the pages are sent that line as well.
  attach_log_listener(*log, app);
  fellgrove::append_log(*log, LogLevel::Info, product_name);

  const auto configuration = services.read_configuration();
  if (!configuration) return std::unexpected(fellgrove::fmt_core_error(configuration.error()));
  // Refers into the local configuration, which is const and never moved from, so it is still valid
  // when the interview state reads it near the end.
  const fellgrove::AppConfig& app_config = configuration->values;
  auto store = services.new_storage_state(configuration->boot, product_name, product::kIdentifier, product::kDimensions);
  if (!store) return std::unexpected(fellgrove::fmt_core_error(store.error()));
  // Set before the checks below, so the caller learns the folder even when one of them refuses it.
  if (folder_out != nullptr) *folder_out = (*store)->product_dir();
  if (!(*store)->namespaces()) return std::unexpected(std::string(kMissingNamespaceContract));
  const fellgrove::ProductNamespaces& ns = *(*store)->namespaces();
  // The store's names must equal the product's compiled-in ones before its folder is touched.
  if (auto checked = services.check_isolation_contract(ns, product::kIdentifier, product::kCloudNamespace,
                                                       product::kDecentralizedNamespace, product::kCrdtNamespace);
      !checked) {
    return std::unexpected(fellgrove::fmt_core_error(checked.error()));
  }
  // Nothing in the folder is read or written, the lock file included, before it is known to be the
  // member's alone.
  if (auto own = fellgrove::check_product_folder_ownership((*store)->product_dir()); !own)
    return std::unexpected(fellgrove::fmt_core_error(own.error()));
  // There are three outcomes: an error, an empty value when another program holds the folder, or
  // the lock itself.
  auto lock = fellgrove::ProductFolderLock::try_hold((*store)->product_dir());
  if (!lock) return std::unexpected(fellgrove::fmt_core_error(lock.error()));
  if (!*lock) return std::unexpected(std::string(kAlreadyRunningText));
  // Folders and files that an earlier run made with the umask's modes become the member's alone.
  (void)fellgrove::narrow_to_private((*store)->product_dir());
  // There may be no recordings folder to narrow, and the result of narrowing does not decide
  // whether the step goes on.
  if (auto calls = interview::calls_root_dir()) (void)fellgrove::narrow_to_private(*calls);
  // Must follow the lock, so that two programs never open the same store together.
  if (auto opened = services.initialize_storage(**store); !opened)
    return std::unexpected(fellgrove::fmt_core_error(opened.error()));
  fellgrove::append_log(*log, LogLevel::Info,
                        fmt::format("Cloud isolation contract active: cloud='{}' decentralized='{}' crdt='{}'",
                                    ns.cloud_namespace, ns.decentralized_namespace, ns.crdt_namespace));

  fellgrove::ProductBootContract contract = services.product_boot_contract(app_config);
  auto http = services.new_partner_site_state(app_config, transfers);
  if (!http) return std::unexpected(fellgrove::fmt_core_error(http.error()));

  // Nothing below returns an error, so no failure text can leave a half-filled registry behind.
  auto states = std::make_shared<StateRegistry>();
  // The lock moves from this function into the registry; had an earlier step failed, the local
  // would have been dropped on return.
  states->keep(std::make_shared<fellgrove::ProductFolderLock>(std::move(**lock)));
  states->set_configuration(*configuration);
  // Gives up the local pointer, so the store must not be reached through it after this line.
  states->manage(std::string(state_key::storage), std::move(*store));
  states->manage(std::string(state_key::partner_site), std::move(*http));
  states->manage(std::string(state_key::interview), std::make_shared<interview::InterviewState>(app_config.lan_probe_address));
  states->manage(std::string(state_key::security), std::make_shared<fellgrove::SecurityState>());
  // Has to come before the contract is moved into its own state below; in the other order the
  // definitions would be read from a moved-from object.
  states->manage(std::string(state_key::product_user_settings),
                 std::make_shared<fellgrove::ProductUserSettingsState>(contract.setting_definitions));
  states->manage(std::string(state_key::product_boot_contract),
                 std::make_shared<fellgrove::ProductBootContractState>(std::move(contract)));
  // Shares the log rather than moving it, so the caller's copy and the commands write to the same
  // one.
  states->manage(std::string(state_key::log), log);
  return states;
}

}  // namespace solvenar
