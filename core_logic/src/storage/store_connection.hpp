#pragma once
// The store's one SQLite connection and its cache of prepared statements, keyed by statement
// text. Statements are prepared once and reused; each use is a `StatementLease` that resets the
// statement and clears its bindings when it ends, so no use leaves a read transaction open.
// Not thread-safe: the store only touches it while it holds its connection lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "storage/durable_table_spec.hpp"
#include "storage/element_change_feed.hpp"
#include "storage/sql_value.hpp"
#include "storage/sqlite_handle.hpp"

namespace fellgrove {

class StoreConnection;

struct SqlTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <class V>
using SqlTextMap = std::unordered_map<std::string, V, SqlTextHash, std::equal_to<>>;

class StatementLease {
 public:
  StatementLease(StatementLease&& other) noexcept;
  StatementLease(const StatementLease&) = delete;
  StatementLease& operator=(const StatementLease&) = delete;
  StatementLease& operator=(StatementLease&&) = delete;
  ~StatementLease();

  sqlite3_stmt* get() const { return stmt_; }

 private:
  friend class StoreConnection;

  StatementLease(sqlite3_stmt* stmt, bool* in_use, SqliteStatement owned);
  sqlite3_stmt* stmt_;
  bool* in_use_;           // the cache entry's flag, or null for an uncached statement
  SqliteStatement owned_;  // set only for an uncached statement
};

class StoreConnection {
 public:
  explicit StoreConnection(SqliteDatabase db) : db_(std::move(db)) {}
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;

  sqlite3* handle() const { return db_.get(); }

  // The table of an element type as this connection knows it: its spec and the statements that
  // create it, derived once from the (immutable) registry, and the schema version of the file
  // when those statements last ran. While the version is unchanged the table and its indexes are
  // known to stand, and the statements (no-ops then) need not run again; any schema change, by
  // this connection or another process, makes them run once more.
  struct TypeTable {
    DurableTableSpec spec;
    std::vector<std::string> create_statements;
    std::string insert_statement;  // the plain INSERT of a new row (build_insert_sql)
    std::optional<std::int64_t> ensured_at_schema_version;
  };

  // The connection's synchronous levels once read: its own (as opened) and the one it is at now.
  // Only prepare_commit_wait (commit_wait.hpp) reads and changes them.
  struct SyncLevels {
    int own = 0;
    int current = 0;
  };
  std::optional<SyncLevels>& sync_levels() { return sync_levels_; }

  // PRAGMA schema_version: the file's schema cookie, changed by every schema change.
  SqliteResult<std::int64_t> schema_version();

  // The one-line log label of `sql` (sql_log_label), computed once per cached statement text.
  const std::string& log_label(std::string_view sql);
  SqlTextMap<TypeTable>& type_tables() { return type_tables_; }

  // The prepared statement for `sql`. A text that is already in use (a nested use) gets a
  // fresh statement of its own.
  SqliteResult<StatementLease> prepare(std::string_view sql);

  // Prepares, binds `values` and steps the statement to its end; the number of rows changed.
  SqliteResult<std::int64_t> run(std::string_view sql, std::span<const SqlValue> values = {});

  // Steps a statement that has been prepared and bound to its end.
  SqliteStatus step_to_done(sqlite3_stmt* stmt);

  // How many writes the store has begun through this connection on the rows of an element type
  // (both its tables) and on one engine metadata key. A count that has not moved, on the same
  // connection with the same data and schema versions, means those rows are as they were; the
  // feed tells which rows the last writes of a type touched.
  void count_element_write(std::string_view element_type, std::string_view element_id) {
    element_writes_.note_write(element_type, element_id);
  }
  void count_metadata_write(std::string_view key) { ++metadata_writes_[std::string(key)]; }
  std::uint64_t element_write_count(std::string_view element_type) const { return element_writes_.write_count(element_type); }
  const ElementChangeFeed& element_writes() const { return element_writes_; }
  std::uint64_t metadata_write_count(std::string_view key) const { return count_of(metadata_writes_, key); }

 private:
  static constexpr std::size_t kMaxCachedStatements = 512;
  struct Entry {
    SqliteStatement stmt;
    bool in_use = false;
  };
  SqlTextMap<std::string> labels_;
  void trim_cache();
  static std::uint64_t count_of(const SqlTextMap<std::uint64_t>& counts, std::string_view name) {
    auto found = counts.find(name);
    return found == counts.end() ? 0 : found->second;
  }
  ElementChangeFeed element_writes_;
  SqlTextMap<std::uint64_t> metadata_writes_;

  std::optional<SyncLevels> sync_levels_;

  SqliteDatabase db_;
  SqlTextMap<Entry> cache_;
  SqlTextMap<TypeTable> type_tables_;
};

}  // namespace fellgrove
