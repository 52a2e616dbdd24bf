/*
 * Runs SQL on a connection that the caller holds, repeats it through busy_retry and turns rows
 * into elements. A query is prepared, bound and stepped inside query_attempt, which appends to the
 * caller's vector; query_elements hands it an empty one. The timing covers the attempts and the
 * waits between them, and one log line reports the final outcome. run_plain_statement uses the
 * same retry but measures nothing.
 */
#include "storage/statement_execution.hpp"

#include <chrono>

#include <fmt/format.h>
#include <sqlite3.h>

#include "log/log_state.hpp"
#include "storage/busy_retry.hpp"
#include "storage/element_rows.hpp"
#include "storage/sql_identifiers.hpp"

namespace fellgrove {

Result<std::int64_t> execute_statement(StoreConnection& connection, std::string_view sql,
                                       std::span<const SqlValue> values) {
  const auto start = std::chrono::steady_clock::now();
  Result<std::int64_t> changed = busy_retry([&] { return connection.run(sql, values); });
  // Checked before any text is formatted, so that without a log the statement's label is not
  // built.
  if (!global_log_installed()) return changed;
  if (changed) {
    log_timed_outcome(fmt::format("SQLite execute '{}' affected {} row(s)", connection.log_label(sql), *changed), start,
                      Status{});
  } else {
    log_timed_outcome(fmt::format("SQLite execute '{}'", connection.log_label(sql)), start,
                      Status(std::unexpected(changed.error())));
  }
  return changed;
}

namespace {

// One attempt: every row, or the first failure (a failed row becomes a plain failure with the
// reading error's text, which is not busy and so not retried).
SqliteStatus query_attempt(StoreConnection& connection, std::string_view sql, std::span<const SqlValue> values,
                           std::vector<Element>& out, std::size_t keep) {
  // A busy attempt can stop midway, so a repeat first drops the rows it left: with 3 elements
  // before the query and 2 appended, the size goes from 5 back to 3 and no row comes twice.
  out.resize(keep);
  auto lease = connection.prepare(sql);
  if (!lease) return std::unexpected(std::move(lease.error()));
  sqlite3_stmt* stmt = lease->get();
  if (auto bound = bind_sql_values(stmt, values); !bound) return std::unexpected(std::move(bound.error()));
  auto columns = element_column_indexes(stmt);
  if (!columns) return std::unexpected(std::move(columns.error()));
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return {};
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
    auto element = element_from_row(stmt, *columns);
    if (!element) return std::unexpected(SqliteFailure{SQLITE_MISMATCH, std::move(element.error())});
    out.push_back(std::move(*element));
  }
}

}  // namespace

Status query_elements_into(StoreConnection& connection, std::string_view sql, std::span<const SqlValue> values,
                           std::vector<Element>& out) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t keep = out.size();
  Status outcome = busy_retry([&] { return query_attempt(connection, sql, values, out, keep); });
  // The last attempt may have appended rows before it failed. Cutting back to `keep` gives the
  // caller the vector as it was before the call.
  if (!outcome) out.resize(keep);
  if (!global_log_installed()) return outcome;
  if (outcome) {
    log_timed_outcome(fmt::format("SQLite query '{}' returned {} row(s)", connection.log_label(sql), out.size() - keep),
                      start, outcome);
  } else {
    log_timed_outcome(fmt::format("SQLite query '{}'", connection.log_label(sql)), start, outcome);
  }
  return outcome;
}

Result<std::vector<Element>> query_elements(StoreConnection& connection, std::string_view sql,
                                            std::span<const SqlValue> values) {
  std::vector<Element> out;
  if (auto done = query_elements_into(connection, sql, values, out); !done) return fail(std::move(done.error()));
  return out;
}

Status run_plain_statement(StoreConnection& connection, std::string_view sql) {
  return busy_retry([&]() -> SqliteStatus {
    // The count of changed rows is dropped: callers learn only whether the statement ran.
    auto ran = connection.run(sql);
    if (!ran) return std::unexpected(std::move(ran.error()));
    return {};
  });
}

}  // namespace fellgrove
