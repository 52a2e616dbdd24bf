#pragma once
// The two ways the store runs SQL on a connection that its caller holds: `execute_statement` for
// a statement that changes rows (its count of changed rows) and `query_elements` for a SELECT of
// the fourteen element columns (its rows as elements). Both run under the busy retry, fail as
// Storage with SQLite's text and send one timing line to the process-wide log.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "element/element.hpp"
#include "storage/sql_value.hpp"
#include "storage/store_connection.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

Result<std::int64_t> execute_statement(StoreConnection& connection, std::string_view sql,
                                       std::span<const SqlValue> values);

Result<std::vector<Element>> query_elements(StoreConnection& connection, std::string_view sql,
                                            std::span<const SqlValue> values);

// Appends the rows to `out` (no timing line of its own is saved by this; the same rules apply).
Status query_elements_into(StoreConnection& connection, std::string_view sql, std::span<const SqlValue> values,
                           std::vector<Element>& out);

// A parameterless statement under the busy retry, without a timing line (schema statements,
// transaction control).
Status run_plain_statement(StoreConnection& connection, std::string_view sql);

}  // namespace fellgrove
