#pragma once
// `DeferredSync`: for its lifetime the connection commits without waiting for the disk (SQLite's
// synchronous level NORMAL), then it is set back to the level it had. In WAL mode a commit at
// that level is written to the log file before it returns, so it survives the process being
// killed at any moment after; only a stop of the whole machine before the next sync (the next
// fully synced commit or checkpoint) can take it back. Used while the connection lock is held,
// outside any transaction (SQLite refuses the change inside one).
//
// Only single inserts of the call records' types commit so: two of them per partner call, each
// waiting for the disk, cost ten times the call. Every other write keeps the full sync.

#include <optional>
#include <string_view>

#include "storage/store_connection.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

class DeferredSync {
 public:
  static Result<DeferredSync> begin(StoreConnection& connection);
  DeferredSync(DeferredSync&& other) noexcept;
  DeferredSync(const DeferredSync&) = delete;
  DeferredSync& operator=(const DeferredSync&) = delete;
  DeferredSync& operator=(DeferredSync&&) = delete;
  ~DeferredSync();

 private:
  DeferredSync(StoreConnection& connection, int level) : connection_(&connection), level_(level) {}
  StoreConnection* connection_;
  std::optional<int> level_;  // the level to restore; none once moved from
};

// The types whose single inserts commit without waiting for the disk: "APIRequest" and "APIResponse".
bool commits_without_disk_wait(std::string_view element_type);

// PRAGMA synchronous: 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA.
Result<int> sync_level(StoreConnection& connection);

}  // namespace fellgrove
