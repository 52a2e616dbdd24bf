#pragma once
// The setup step: runs once on the shell's loop thread after the main window exists and before
// any command is dispatched. It creates the log (with its bridge to the pages), reads app.ini
// once into the configuration (a refused value ends it before anything is made), opens and checks
// the element store, builds the product boot contract, the HTTP client and the program's one
// endpoint registry (with the configured partner site address), and registers the seven managed
// state objects in this order: StorageState, PartnerSiteState, InterviewState, SecurityState,
// ProductUserSettingsState, ProductBootContractState, LogState (under their `state_key`s). The first failure ends the step
// with its text and nothing is registered; the shell then ends the program. The registry keeps
// the configuration for every command.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>

#include "commands/shell_handle.hpp"
#include "commands/state_registry.hpp"
#include "boot/product_boot_contract.hpp"
#include "config/configuration.hpp"
#include "log/log_state.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

// The services the step calls, replaceable so tests can make each one fail.
struct SetupServices {
  // The one reading of app.ini; a refused value ends the step before anything is made.
  std::function<fellgrove::Result<fellgrove::Configuration>()> read_configuration;
  // The boot settings, the product name, its identifier and its enabled dimensions.
  std::function<fellgrove::Result<std::shared_ptr<fellgrove::StorageState>>(
      const fellgrove::BootConfig&, std::string_view, std::optional<std::string_view>,
      std::span<const std::string_view>)>
      new_storage_state;
  std::function<fellgrove::Status(const fellgrove::ProductNamespaces&, std::string_view, std::string_view,
                                  std::string_view, std::string_view)>
      check_isolation_contract;
  std::function<fellgrove::Status(fellgrove::StorageState&)> initialize_storage;
  std::function<fellgrove::ProductBootContract(const fellgrove::AppConfig&)> product_boot_contract;
  // The partner site's state: the HTTP client, driving its transfers on the executor given (the
  // runtime's workers), else on a thread of its own, and the endpoint registry built from the
  // configuration.
  std::function<fellgrove::Result<std::shared_ptr<fellgrove::wordpress::PartnerSiteState>>(
      const fellgrove::AppConfig&, const std::optional<asio::any_io_executor>&)>
      new_partner_site_state;
};

SetupServices default_setup_services();

inline constexpr std::string_view kMissingNamespaceContract = "Missing cloud namespace contract";

// The step's error when another program holds the product folder: it ends before the store is
// opened or anything in the folder changes.
inline constexpr std::string_view kAlreadyRunningText = "Solvenar App is already running for this folder";

// The registered states, or the step's error text. `log_out`, when given, receives the log as
// soon as it exists (also on failure), so callers and tests can read what the step wrote.
// `transfers` is where the HTTP client drives its transfers: the executor that runs the command
// tasks, so a partner call resumes its task without a thread hop. `folder_out`, when given,
// receives the product folder as soon as it is known.
//
// A product folder that another account owns or may write, or that holds anything such, ends the
// step before anything in it is read or written. The registry holds the lock on the product folder
// (one program per folder) for as long as it lives; before the store is opened, the folder, what
// lies in it and the recordings' folder are narrowed to the member alone.
std::expected<std::shared_ptr<StateRegistry>, std::string> setup_hook(
    ShellHandle* app, std::string product_name, const SetupServices& services,
    std::shared_ptr<fellgrove::LogState>* log_out = nullptr,
    std::optional<asio::any_io_executor> transfers = std::nullopt, std::filesystem::path* folder_out = nullptr);

// "Failed to setup app: error encountered during setup hook: <text>"; kAlreadyRunningText as it
// stands, since that start failed for no fault of its own.
std::string setup_failure_text(std::string_view step_error);

}  // namespace solvenar
