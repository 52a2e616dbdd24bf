#pragma once
// Stand-ins for the managed state objects whose services are built elsewhere: the element store,
// the HTTP client, the interview room, the security state, the product's setting definitions and
// the product boot contract. Each holds only what the setup step and its checks touch, so the
// step's order, texts and failure paths stand; the real objects replace them one by one, and
// with them the functions of `default_setup_services()` (setup_hook.hpp).

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/session_copy.hpp"
#include "config/boot_config.hpp"
#include "support/core_error.hpp"
#include "support/guarded.hpp"

namespace solvenar::standin {

struct NamespaceRecord {
  std::string identifier;
  std::string cloud;
  std::string decentralized;
  std::string crdt;
};

// The element store: identity, enabled dimensions and product folder; no database yet.
struct StorageState {
  std::optional<NamespaceRecord> namespaces;
  std::vector<std::string> dimensions;
  std::filesystem::path product_folder;
  bool initialized = false;
};

// The one HTTP client: only its per-request time limit.
struct JournalHttpState {
  std::chrono::seconds request_timeout{30};
};

struct InterviewState {};

// At most one active local session.
struct SecurityState {
  fellgrove::Guarded<std::optional<SessionCopy>> active;
};

struct ProductBootContract {
  std::vector<std::string> required_dimensions;
  std::vector<std::string> user_setting_definitions;  // names only
};

struct ProductUserSettingsState {
  std::vector<std::string> definitions;
};

struct ProductBootContractState {
  ProductBootContract contract;
};

// "fellgrove.cloud." + identifier with "." -> "-", and likewise decentralized and crdt.
NamespaceRecord derive_namespaces(std::string_view identifier);

// Checks the identifier, derives the namespaces and creates "My <product> Files" under the
// configured user data folder, else under $HOME/Documents.
fellgrove::Result<StorageState> new_storage_state(const fellgrove::BootConfig& config, std::string_view product_name,
                                                  std::optional<std::string_view> identifier,
                                                  std::span<const std::string_view> dimensions);

fellgrove::Status check_isolation_contract(const NamespaceRecord& found, std::string_view identifier,
                                           std::string_view cloud, std::string_view decentralized,
                                           std::string_view crdt);

ProductBootContract product_boot_contract();

}  // namespace solvenar::standin
