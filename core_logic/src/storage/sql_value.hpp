#pragma once
// `SqlValue`: one value bound to a statement parameter or read from a column: Null, Integer
// (signed 64-bit), Real (64-bit float), Text (UTF-8) or Blob. Parameters are numbered ?1, ?2, ...
// in the order given. Plain value type.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "storage/sqlite_handle.hpp"

namespace fellgrove {

struct SqlNull {
  friend bool operator==(SqlNull, SqlNull) { return true; }
};

using SqlBlob = std::vector<std::uint8_t>;
using SqlValue = std::variant<SqlNull, std::int64_t, double, std::string, SqlBlob>;

inline SqlValue sql_text(std::string text) { return SqlValue(std::in_place_type<std::string>, std::move(text)); }

// Binds `values` in order to ?1, ?2, ... of `stmt`. A count that differs from the statement's
// placeholder count fails (SQLITE_RANGE) before anything is bound. Texts and blobs are bound
// without copying: `values` must outlive the statement's execution. An empty blob stays an
// empty blob (never NULL).
SqliteStatus bind_sql_values(sqlite3_stmt* stmt, std::span<const SqlValue> values);

// The wrong-parameter-count text.
std::string wrong_parameter_count_text(std::size_t given, int expected);

}  // namespace fellgrove
