/*
 * Turns the call's boot contract state into a set of callbacks that run later, when an account
 * command uses the seed. The callbacks share the contract state through copied pointers but reach
 * the store by reference, so the caller must keep the store alive.
 */
#include "commands/auth/boot_contract_access.hpp"

#include "book_reader/section_index.hpp"
#include "boot/local_product_seed.hpp"
#include "boot/product_boot_contract_state.hpp"
#include "commands/command_spec.hpp"
#include "commands/partner/partner_calls.hpp"

namespace solvenar {

fellgrove::Result<BootContractAccess> boot_contract_access(fellgrove::StorageState& store, const CommandCall& call) {
  auto state = call.state<fellgrove::ProductBootContractState>(state_key::product_boot_contract);
  if (!state) return fellgrove::fail(std::move(state.error()));
  BootContractAccess access;
  access.seed.is_seeded = [&store] { return fellgrove::is_local_product_seeded(store); };
  // The seed runs inside a find-or-create, which holds the contract state's lock: never beside a
  // boot sequence, another seed or another account's creation.
  fellgrove::SeedHooks hooks = fellgrove::default_seed_hooks(program_endpoint_registry(call));
  hooks.index_sections = fellgrove::refresh_section_index;
  // The hooks are moved in last, after index_sections is set; a hook changed after this line would
  // not reach the seed.
  access.seed.seed_content = [&store, contract = *state, hooks = std::move(hooks)] {
    return fellgrove::seed_local_product_content(store, contract->contract(), hooks);
  };
  access.seed.mark_seeded = [&store] { return fellgrove::mark_local_product_seeded(store); };
  access.seed.serialise = [contract = *state] { return contract->serialise_boot_work(); };
  access.seed_records = (*state)->contract().seed_records;
  return access;
}

}  // namespace solvenar
