#pragma once
// A one-time local seed for account tests: it counts its runs, can be made to fail, and keeps
// the completion mark in the store's engine metadata as the product's seed does.

#include <optional>

#include "book_reader/local_product_seed.hpp"
#include "security/store_access.hpp"

namespace fellgrove::testing {

inline constexpr std::string_view kSeedMarkKey = "local_product_seed_completed";

struct RecordingSeed {
  explicit RecordingSeed(ElementStoreAccess* on = nullptr) : store(on) {}

  ElementStoreAccess* store;
  int runs = 0;
  std::optional<CoreError> seed_fails;

  LocalProductSeed hooks() {
    return {[this]() -> Result<bool> {
              auto mark = store->get_engine_metadata(kSeedMarkKey);
              if (!mark) return fail(mark.error());
              return *mark == "true";
            },
            [this]() -> Status {
              ++runs;
              if (seed_fails) return fail(*seed_fails);
              return {};
            },
            [this] { return store->set_engine_metadata(kSeedMarkKey, "true"); }};
  }
};

}  // namespace fellgrove::testing
