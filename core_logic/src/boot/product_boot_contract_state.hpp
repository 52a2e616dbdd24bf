#pragma once
// The managed state "productBootContractState": the product's boot contract, built once by the
// setup step and read by every command for the program's lifetime, and the lock that serialises
// the work a contract drives on the store: a boot sequence, a one-time seed and an account's
// find-or-create never run at the same time, nor do two of one kind, so none meets elements
// another half-wrote. The contract is
// immutable and shared without a lock; the lock is not re-entrant.

#include <memory>
#include <mutex>

#include "boot/local_product_seed.hpp"
#include "boot/product_boot_contract.hpp"
#include "storage/storage_state.hpp"

namespace fellgrove {

class ProductBootContractState {
 public:
  explicit ProductBootContractState(ProductBootContract contract)
      : contract_(std::make_shared<const ProductBootContract>(std::move(contract))) {}
  ProductBootContractState(const ProductBootContractState&) = delete;
  ProductBootContractState& operator=(const ProductBootContractState&) = delete;

  const ProductBootContract& contract() const { return *contract_; }
  std::shared_ptr<const ProductBootContract> shared_contract() const { return contract_; }

  // Held for the length of one boot run or one seed (with its marker checks, when the caller
  // wants those inside).
  std::unique_lock<std::mutex> serialise_boot_work() { return std::unique_lock(boot_work_); }

 private:
  std::shared_ptr<const ProductBootContract> contract_;
  std::mutex boot_work_;
};

// `seed_local_product_content` with the managed contract, under the state's lock.
inline Status seed_local_product_content(ProductBootContractState& state, StorageState& store,
                                         const SeedHooks& hooks) {
  auto held = state.serialise_boot_work();
  return seed_local_product_content(store, state.contract(), hooks);
}

}  // namespace fellgrove
