#pragma once
// A token that moves whenever rows a reader derived something from may have changed: the store's
// connection, SQLite's data version (commits of any other connection to the same file), the
// schema version (tables created or dropped), and the store's own write counts for the element
// types and engine metadata keys the reader names. Two equal tokens of one store mean none of
// those rows was written in between; a write of any other type or key leaves the token as it
// was. Reading it costs two pragmas, in one statement, and no rows, so callers use it to skip
// re-reading what they derived from the store.
//
// Runs in the caller's task under the store's connection lock. Fails (and callers then take
// their slow road) when the store has no open connection or SQLite refuses a pragma.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct StoreChangeToken {
  const void* connection = nullptr;
  std::int64_t data_version = 0;
  std::int64_t schema_version = 0;
  std::vector<std::uint64_t> element_writes;   // per element type asked for, in that order
  std::vector<std::uint64_t> metadata_writes;  // per metadata key asked for, in that order

  // Equal but for the metadata writes: the element rows are as they were.
  bool same_elements(const StoreChangeToken& other) const {
    return connection == other.connection && data_version == other.data_version &&
           schema_version == other.schema_version && element_writes == other.element_writes;
  }
  friend bool operator==(const StoreChangeToken&, const StoreChangeToken&) = default;
};

Result<StoreChangeToken> read_store_change_token(StorageState& store, std::span<const std::string_view> element_types,
                                                 std::span<const std::string_view> metadata_keys);

// What one reader's token follows.
struct ChangeTokenNames {
  std::span<const std::string_view> element_types;
  std::span<const std::string_view> metadata_keys;
};

// The tokens of several readers, in their order, from one read of the file's versions: each as
// read_store_change_token gives it, all at the same moment, for the cost of one.
Result<std::vector<StoreChangeToken>> read_store_change_tokens(StorageState& store,
                                                               std::span<const ChangeTokenNames> readers);

// The token now, with the ids of the rows of each element type asked for (in that order) that
// were written since `since`, as the connection's write feed tells them: given only when `since`
// was read on the same connection with the same data and schema versions, and the feed still
// holds every write since then. Other connections' writes and schema changes give no ids.
struct StoreChanges {
  StoreChangeToken token;
  std::optional<std::vector<std::vector<std::string>>> written;
};
Result<StoreChanges> read_store_changes(StorageState& store, std::span<const std::string_view> element_types,
                                        std::span<const std::string_view> metadata_keys,
                                        const StoreChangeToken& since);

}  // namespace fellgrove
