#include "storage/sqlite_handle.hpp"

#include <sqlite3.h>

namespace fellgrove {

bool SqliteFailure::is_busy_or_locked() const {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void SqliteDatabaseCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

void SqliteStatementFinalizer::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

SqliteFailure sqlite_failure(sqlite3* db, int code) {
  // sqlite3_errmsg describes the most recent failure of the connection; without a connection
  // (or when it holds no message) the generic text of the code is the best there is.
  const char* text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return SqliteFailure{code, text != nullptr ? text : sqlite3_errstr(code)};
}

SqliteResult<SqliteDatabase> open_sqlite_database(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteDatabase db(raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_failure(db.get(), rc));
  sqlite3_extended_result_codes(db.get(), 1);
  return db;
}

SqliteResult<SqliteStatement> prepare_sqlite_statement(sqlite3* db, std::string_view sql, bool persistent) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                    persistent ? SQLITE_PREPARE_PERSISTENT : 0, &raw, nullptr);
  SqliteStatement stmt(raw);
  if (rc != SQLITE_OK) return std::unexpected(sqlite_failure(db, rc));
  if (!stmt) return std::unexpected(SqliteFailure{SQLITE_MISUSE, "statement text holds no SQL"});
  return stmt;
}

}  // namespace fellgrove
