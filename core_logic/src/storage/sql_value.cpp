/*
 * Binds a list of values to a prepared statement, choosing the SQLite call by the type each
 * variant holds. The count is checked first; then the first bind that fails ends the loop and its
 * code and message are returned.
 */
#include "storage/sql_value.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

namespace fellgrove {

std::string wrong_parameter_count_text(std::size_t given, int expected) {
  return fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", given, expected);
}

SqliteStatus bind_sql_values(sqlite3_stmt* stmt, std::span<const SqlValue> values) {
  // SQLite reports the highest parameter number, not the number of uses: a statement that uses ?1
  // twice needs one value.
  const int expected = sqlite3_bind_parameter_count(stmt);
  if (static_cast<std::size_t>(expected) != values.size()) {
    return std::unexpected(SqliteFailure{SQLITE_RANGE, wrong_parameter_count_text(values.size(), expected)});
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const int rc = std::visit(
        [&](const auto& v) -> int {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, SqlNull>) {
            return sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<V, double>) {
            return sqlite3_bind_double(stmt, index, v);
          } else if constexpr (std::is_same_v<V, std::string>) {
            return sqlite3_bind_text64(stmt, index, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8);
          } else {
            // A null data pointer would bind NULL; an empty blob must stay a blob.
            if (v.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
            return sqlite3_bind_blob64(stmt, index, v.data(), v.size(), SQLITE_STATIC);
          }
        },
        values[i]);
    // Parameters bound before the failing one stay bound, so the statement should not be run after
    // an error.
    if (rc != SQLITE_OK) return std::unexpected(sqlite_failure(sqlite3_db_handle(stmt), rc));
  }
  return {};
}

}  // namespace fellgrove
