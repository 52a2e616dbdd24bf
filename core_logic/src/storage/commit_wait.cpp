/*
 * Moves a store connection between its own synchronous level and NORMAL. The own level is asked
 * from SQLite once and kept on the connection beside the current one, so later calls only compare
 * two numbers.
 */
#include "storage/commit_wait.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>

#include "storage/busy_retry.hpp"
#include "storage/call_record_types.hpp"

namespace fellgrove {

namespace {

constexpr int kNormalSync = 1;

}  // namespace

bool commits_without_disk_wait(std::string_view element_type) { return is_call_record_type(element_type); }

Result<int> sync_level(StoreConnection& connection) {
  auto lease = connection.prepare("PRAGMA synchronous");
  if (!lease) return fail(storage_error_from(lease.error()));
  const int rc = sqlite3_step(lease->get());
  if (rc != SQLITE_ROW) return fail(storage_error_from(sqlite_failure(connection.handle(), rc)));
  return sqlite3_column_int(lease->get(), 0);
}

Status prepare_commit_wait(StoreConnection& connection, CommitWait wait) {
  auto& levels = connection.sync_levels();
  if (!levels) {
    auto own = sync_level(connection);
    if (!own) return fail(std::move(own.error()));
    levels = StoreConnection::SyncLevels{*own, *own};
  }
  // The minimum never raises a connection: with an own level of 2 the log-file wait gives 1, with
  // an own level of 0 it stays 0.
  const int wanted = wait == CommitWait::LogFile ? std::min(levels->own, kNormalSync) : levels->own;
  if (levels->current == wanted) return {};
  auto ran = connection.run(fmt::format("PRAGMA synchronous = {}", wanted));
  if (!ran) return fail(storage_error_from(ran.error()));
  levels->current = wanted;
  return {};
}

}  // namespace fellgrove
