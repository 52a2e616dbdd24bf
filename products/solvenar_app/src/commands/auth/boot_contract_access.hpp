#pragma once
// The product boot contract as the account and reader commands use it: the one-time local seed
// bound to the call's store and contract, and the contract's seed records. This is the one
// place that knows the type of "productBootContractState". Borrowed views: valid while the
// call holds its states.

#include <memory>
#include <span>

#include "book_reader/first_account_seed.hpp"
#include "element/seed_record.hpp"
#include "commands/command_call.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

struct BootContractAccess {
  fellgrove::LocalProductSeed seed;
  std::span<const fellgrove::SeedRecord> seed_records;
};

// From the call's "productBootContractState"; an Internal error when it has none.
fellgrove::Result<BootContractAccess> boot_contract_access(fellgrove::StorageState& store, const CommandCall& call);

// The program's endpoint registry, which the setup step built from the configuration and keeps in
// "journalHttpState", for the boot's and the seed's endpoint step; none when no such state is
// managed (that step then fails saying the registry was read before the configuration was known).
std::shared_ptr<const fellgrove::api::ApiEndpointRegistry> program_endpoint_registry(const CommandCall& call);

}  // namespace solvenar
