#pragma once
// Stand-ins for the managed state objects whose services are built elsewhere: the interview
// room and the product boot contract (with its identity check). Each holds only
// what the setup step and its checks touch, so the step's order, texts and failure paths stand;
// the real objects replace them one by one, and with them the functions of
// `default_setup_services()` (setup_hook.hpp).

#include <string>
#include <string_view>
#include <vector>

#include "services/settings_service/user_setting_definition.hpp"
#include "storage/product_identity.hpp"
#include "support/core_error.hpp"

namespace solvenar::standin {

struct InterviewState {};

struct ProductBootContract {
  std::vector<std::string> required_dimensions;
  std::vector<fellgrove::UserSettingDefinition> user_setting_definitions;
};

struct ProductBootContractState {
  ProductBootContract contract;
};

// The store's identifier, then its cloud, decentralized and CRDT namespaces against the
// expected ones; the first difference is a Validation error naming it.
fellgrove::Status check_isolation_contract(const fellgrove::ProductNamespaces& found, std::string_view identifier,
                                           std::string_view cloud, std::string_view decentralized,
                                           std::string_view crdt);

ProductBootContract product_boot_contract();

}  // namespace solvenar::standin
