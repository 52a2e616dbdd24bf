#pragma once
// The product boot contract as the account and reader commands use it: the one-time local seed
// bound to the call's store and contract, and the contract's seed records. This is the one
// place that knows the type of "productBootContractState". Borrowed views: valid while the
// call holds its states.

#include <span>

#include "book_reader/first_account_seed.hpp"
#include "element/seed_record.hpp"
#include "commands/command_call.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

struct BootContractAccess {
  fellgrove::LocalProductSeed seed;
  std::span<const fellgrove::SeedRecord> seed_records;
};

// From the call's "productBootContractState"; an Internal error when it has none.
fellgrove::Result<BootContractAccess> boot_contract_access(fellgrove::StorageState& store, const CommandCall& call);

}  // namespace solvenar
