#pragma once
// A one-time local seed for account tests: it counts its runs, can be made to fail, and keeps
// the completion mark under the product seed's own engine metadata key.

#include <mutex>
#include <optional>

#include "book_reader/first_account_seed.hpp"
#include "boot/local_product_seed.hpp"
#include "storage/element_store_access.hpp"

namespace fellgrove::testing {

struct RecordingSeed {
  explicit RecordingSeed(ElementStoreAccess* on = nullptr) : store(on) {}

  ElementStoreAccess* store;
  int runs = 0;
  std::optional<CoreError> seed_fails;
  std::mutex creation;

  LocalProductSeed hooks() {
    return {[this]() -> Result<bool> {
              auto mark = store->get_engine_metadata(kLocalProductSeedKey);
              if (!mark) return fail(mark.error());
              return *mark == "true";
            },
            [this]() -> Status {
              ++runs;
              if (seed_fails) return fail(*seed_fails);
              return {};
            },
            [this] { return store->set_engine_metadata(kLocalProductSeedKey, "true"); },
            [this] { return std::unique_lock(creation); }};
  }
};

}  // namespace fellgrove::testing
