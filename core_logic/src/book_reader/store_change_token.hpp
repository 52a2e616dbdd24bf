#pragma once
// A token that moves whenever the database behind a store may have changed: the store's
// connection, the rows it has inserted, updated or deleted since it opened, SQLite's data version
// (commits of any other connection to the same file) and the schema version (tables created or
// dropped). Two equal tokens of one store mean nothing was written in between; a token that
// moved says only that something somewhere may have changed. Reading it costs two pragmas and no
// rows, so callers use it to skip re-reading what they derived from the store.
//
// Runs in the caller's task under the store's connection lock. Fails (and callers then take
// their slow road) when the store has no open connection or SQLite refuses a pragma.

#include <cstdint>

#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct StoreChangeToken {
  const void* connection = nullptr;
  std::int64_t total_changes = 0;
  std::int64_t data_version = 0;
  std::int64_t schema_version = 0;

  friend bool operator==(const StoreChangeToken&, const StoreChangeToken&) = default;
};

Result<StoreChangeToken> read_store_change_token(StorageState& store);

}  // namespace fellgrove
