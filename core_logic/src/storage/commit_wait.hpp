#pragma once
// How long a commit on the store's connection waits: SQLite's synchronous level, in WAL mode.
//
// Every write commits at the connection's own level (FULL: the log file is synced to the disk
// before the commit returns), except the single inserts of the call records' types, which commit
// at NORMAL: such a commit is written to the log file before it returns, so it survives the
// process being killed at any moment after; only a stop of the whole machine before the log's
// next sync (the next fully synced commit, or a checkpoint) can take it back. Two records per
// partner call, each waiting for the disk, cost ten times the call.
//
// The level changes only when a commit needs the other one: a run of record inserts pays one
// switch, and the first other use of the connection after it one more. Used while the
// connection lock is held, outside any transaction (SQLite refuses the change inside one).

#include <string_view>

#include "storage/store_connection.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

enum class CommitWait {
  Disk,     // the connection's own level
  LogFile,  // NORMAL: the call records' single inserts
};

// The types whose single inserts commit without waiting for the disk: "APIRequest" and "APIResponse".
bool commits_without_disk_wait(std::string_view element_type);

// Sets the connection to the level that `wait` asks for; runs no statement when it is there.
Status prepare_commit_wait(StoreConnection& connection, CommitWait wait);

// PRAGMA synchronous: 0 OFF, 1 NORMAL, 2 FULL, 3 EXTRA.
Result<int> sync_level(StoreConnection& connection);

}  // namespace fellgrove
