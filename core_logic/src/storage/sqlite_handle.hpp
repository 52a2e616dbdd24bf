#pragma once
// Owned SQLite handles. `SqliteDatabase` closes its connection when it ends; `SqliteStatement`
// finalises its statement. Neither is thread-safe: the store uses one connection from one thread
// at a time, under its connection lock. `SqliteFailure` is an SQLite answer that is not success:
// the result code and SQLite's own error text, which the store passes on unchanged.

#include <memory>
#include <string>
#include <string_view>

#include <expected>

struct sqlite3;
struct sqlite3_stmt;

namespace fellgrove {

struct SqliteFailure {
  int code = 0;  // SQLite result code (primary or extended)
  std::string message;

  // SQLITE_BUSY or SQLITE_LOCKED, the two answers that are worth waiting for.
  bool is_busy_or_locked() const;
};

template <class T>
using SqliteResult = std::expected<T, SqliteFailure>;
using SqliteStatus = std::expected<void, SqliteFailure>;

struct SqliteDatabaseCloser {
  void operator()(sqlite3* db) const;
};
struct SqliteStatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const;
};

using SqliteDatabase = std::unique_ptr<sqlite3, SqliteDatabaseCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// The failure that `db` reports for the answer `code` (sqlite3_errmsg).
SqliteFailure sqlite_failure(sqlite3* db, int code);

// Opens `path` with the given open flags. On failure the half-open handle is closed.
SqliteResult<SqliteDatabase> open_sqlite_database(const std::string& path, int flags);

// Prepares one statement; `persistent` hints SQLite that it will be reused many times.
SqliteResult<SqliteStatement> prepare_sqlite_statement(sqlite3* db, std::string_view sql, bool persistent);

}  // namespace fellgrove
