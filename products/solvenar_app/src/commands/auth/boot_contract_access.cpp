#include "commands/auth/boot_contract_access.hpp"

#include "commands/command_spec.hpp"
#include "lib/pending_states.hpp"

namespace solvenar {

namespace {

constexpr std::string_view kSeedCompletedKey = "local_product_seed_completed";

}  // namespace

// Until the one-time local seed of the boot module is wired here, the content step writes
// nothing: the reader and journey commands bring their own reference data up to date on use.
fellgrove::Result<BootContractAccess> boot_contract_access(fellgrove::StorageState& store, const CommandCall& call) {
  auto contract = call.state<standin::ProductBootContractState>(state_key::product_boot_contract);
  if (!contract) return fellgrove::fail(std::move(contract.error()));
  BootContractAccess access;
  access.seed.is_seeded = [&store]() -> fellgrove::Result<bool> {
    auto mark = store.get_engine_metadata(kSeedCompletedKey);
    if (!mark) return fellgrove::fail(std::move(mark.error()));
    return *mark == "true";
  };
  access.seed.seed_content = []() -> fellgrove::Status { return {}; };
  access.seed.mark_seeded = [&store] { return store.set_engine_metadata(kSeedCompletedKey, "true"); };
  return access;
}

}  // namespace solvenar
