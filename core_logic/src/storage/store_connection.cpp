/*
 * Keeps prepared statements by their text and lends them out, with an in-use flag that stops two
 * users from sharing one cursor. `run` chains the whole path: prepare, bind, step, then count the
 * changes. A lease points into the connection's cache, so it must end before the connection does.
 */
#include "storage/store_connection.hpp"

#include <utility>

#include <sqlite3.h>

namespace fellgrove {

StatementLease::StatementLease(sqlite3_stmt* stmt, bool* in_use, SqliteStatement owned)
    : stmt_(stmt), in_use_(in_use), owned_(std::move(owned)) {}

StatementLease::StatementLease(StatementLease&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), in_use_(std::exchange(other.in_use_, nullptr)),
      owned_(std::move(other.owned_)) {}

StatementLease::~StatementLease() {
  // A moved-from lease holds null here, so the flag is released once, by the lease that took over.
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  if (in_use_ != nullptr) *in_use_ = false;
}

void StoreConnection::trim_cache() {
  for (auto it = cache_.begin(); it != cache_.end();) {
    // A lease still points at this entry's statement and flag, so erasing it would leave both
    // dangling.
    if (it->second.in_use) {
      ++it;
    } else {
      it = cache_.erase(it);
    }
  }
}

SqliteResult<StatementLease> StoreConnection::prepare(std::string_view sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    if (!it->second.in_use) {
      it->second.in_use = true;
      return StatementLease(it->second.stmt.get(), &it->second.in_use, nullptr);
    }
    auto fresh = prepare_sqlite_statement(db_.get(), sql, false);
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    // Read the pointer before the move below empties `fresh`.
    sqlite3_stmt* raw = fresh->get();
    return StatementLease(raw, nullptr, std::move(*fresh));
  }
  auto prepared = prepare_sqlite_statement(db_.get(), sql, true);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  if (cache_.size() >= kMaxCachedStatements) trim_cache();
  // The entry starts in use, and later inserts may rehash the map without moving it, so the
  // lease's pointers hold.
  auto [it, inserted] = cache_.emplace(std::string(sql), Entry{std::move(*prepared), true});
  return StatementLease(it->second.stmt.get(), &it->second.in_use, nullptr);
}

SqliteStatus StoreConnection::step_to_done(sqlite3_stmt* stmt) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(db_.get(), rc));
  }
}

SqliteResult<std::int64_t> StoreConnection::run(std::string_view sql, std::span<const SqlValue> values) {
  auto lease = prepare(sql);
  if (!lease) return std::unexpected(std::move(lease.error()));
  if (auto bound = bind_sql_values(lease->get(), values); !bound) return std::unexpected(std::move(bound.error()));
  if (auto done = step_to_done(lease->get()); !done) return std::unexpected(std::move(done.error()));
  // SQLite counts only INSERT, UPDATE and DELETE here; after other statements the number is left
  // from an earlier write.
  return sqlite3_changes64(db_.get());
}

}  // namespace fellgrove
