/*
 * Removes old request rows and the response rows that answer them, under an age limit and a cap on
 * the number of requests kept. Each limit is turned into the highest rowid it would remove; the
 * larger one bounds both deletes. Reading the bounds and deleting happen in one immediate
 * transaction, so no other writer can change the rows in between. Age is thus judged by position
 * in the table, not row by row.
 */
#include "storage/call_record_pruning.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include <fmt/format.h>
#include <sqlite3.h>

#include "storage/busy_retry.hpp"
#include "storage/call_record_types.hpp"
#include "storage/immediate_transaction.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/sql_value.hpp"
#include "storage/sqlite_handle.hpp"
#include "storage/statement_execution.hpp"

namespace fellgrove {
namespace {

// "YYYY-MM-DDTHH:MM:SS" of an RFC 3339 text compares as the instants do, whatever follows.
constexpr std::size_t kSecondsPrefix = 19;

// The first column of the first row as an integer, or none when there is no row or it is null.
Result<std::optional<std::int64_t>> first_integer(StoreConnection& connection, std::string_view sql,
                                                  std::span<const SqlValue> values) {
  auto lease = connection.prepare(sql);
  if (!lease) return fail(storage_error_from(lease.error()));
  if (auto bound = bind_sql_values(lease->get(), values); !bound) return fail(storage_error_from(bound.error()));
  const int rc = sqlite3_step(lease->get());
  if (rc == SQLITE_DONE) return std::optional<std::int64_t>();
  if (rc != SQLITE_ROW) return fail(storage_error_from(sqlite_failure(connection.handle(), rc)));
  // An aggregate such as max(rowid) over an empty table returns one row holding null, and
  // sqlite3_column_int64 would read that as 0.
  if (sqlite3_column_type(lease->get(), 0) == SQLITE_NULL) return std::optional<std::int64_t>();
  return std::optional<std::int64_t>(sqlite3_column_int64(lease->get(), 0));
}

// The newest request row to remove (every row up to it goes), or none.
Result<std::optional<std::int64_t>> last_row_to_remove(StoreConnection& connection, const std::string& requests,
                                                       std::string cutoff, std::size_t max_pairs) {
  // Past the cap: the row just below the newest `max_pairs`.
  const SqlValue cap[] = {static_cast<std::int64_t>(max_pairs)};
  // With rows 1 to 10 and a cap of 3, the offset skips 10, 9 and 8 and yields 7. With no more rows
  // than the cap there is no result, and a cap of 0 yields the newest row, so all go.
  auto beyond_cap = first_integer(
      connection, fmt::format("SELECT rowid FROM {} ORDER BY rowid DESC LIMIT 1 OFFSET ?1", requests), cap);
  if (!beyond_cap) return beyond_cap;
  // Too old: every row before the first one requested since the cutoff (all rows when none is).
  const std::string requested_at =
      "CASE WHEN json_valid(CAST(element_data_blob AS TEXT)) "
      "THEN substr(json_extract(CAST(element_data_blob AS TEXT), '$.it.RequestedAt'), 1, 19) END";
  const SqlValue young[] = {sql_text(std::move(cutoff))};
  // The json_valid test keeps a malformed blob from failing the query in json_extract. Such a row
  // gives null, which does not satisfy the comparison, so it is not taken as young and stays or
  // goes with its neighbours.
  auto first_young = first_integer(
      connection, fmt::format("SELECT rowid FROM {} WHERE {} >= ?1 ORDER BY rowid LIMIT 1", requests, requested_at),
      young);
  if (!first_young) return first_young;
  std::optional<std::int64_t> too_old;
  if (*first_young) {
    // No row needs to have this id, as the deletes compare with <=. A first young row 5 gives 4;
    // an older-dated row that comes after row 5 is not removed on account of age.
    too_old = **first_young - 1;
  } else {
    auto newest = first_integer(connection, fmt::format("SELECT max(rowid) FROM {}", requests), {});
    if (!newest) return newest;
    too_old = *newest;
  }
  // A missing bound means that limit removes nothing, so the other decides alone; when both are
  // missing the result is none.
  if (!*beyond_cap) return too_old;
  if (!too_old) return *beyond_cap;
  // The larger bound meets both limits: with 7 from the cap and 4 from age, rows up to 7 go.
  return std::optional<std::int64_t>(std::max(**beyond_cap, *too_old));
}

// Every request up to the last one to remove, and the responses of those requests.
Result<CallRecordPruning> remove_old(StorageState& store, StoreConnection& connection, const std::string& cutoff,
                                     std::size_t max_pairs) {
  auto request_table = store.element_table_name(connection, kApiRequestType);
  if (!request_table) return fail(std::move(request_table.error()));
  auto response_table = store.element_table_name(connection, kApiResponseType);
  if (!response_table) return fail(std::move(response_table.error()));
  // Table names cannot be bound as parameters, so they are quoted and formatted into the SQL,
  // while the values are bound.
  const std::string requests = quote_identifier(request_table->table_name);
  const std::string responses = quote_identifier(response_table->table_name);

  auto last = last_row_to_remove(connection, requests, cutoff, max_pairs);
  if (!last) return fail(std::move(last.error()));
  if (!*last) return CallRecordPruning{};
  const SqlValue up_to[] = {**last};
  // "APIReq-{correlation id}" is answered by "APIRes-{correlation id}".
  auto responses_removed = execute_statement(
      connection,
      fmt::format("DELETE FROM {} WHERE element_id IN (SELECT 'APIRes-' || substr(element_id, 8) FROM {} "
                  "WHERE rowid <= ?1)",
                  responses, requests),
      up_to);
  if (!responses_removed) return fail(std::move(responses_removed.error()));
  // Must follow the delete of the responses, whose subquery derives their ids from these request
  // rows. There substr counts from 1, so 8 starts just after the seven characters of "APIReq-".
  auto requests_removed =
      execute_statement(connection, fmt::format("DELETE FROM {} WHERE rowid <= ?1", requests), up_to);
  if (!requests_removed) return fail(std::move(requests_removed.error()));
  // The two counts can differ, since a request may have no stored response.
  return CallRecordPruning{*requests_removed, *responses_removed};
}

}  // namespace

Result<CallRecordPruning> prune_call_records(StorageState& store, timefmt::Instant now,
                                             const CallRecordLimits& limits) {
  // Both types are needed, as the work spans both tables; otherwise it returns before the storage
  // is opened.
  if (!store.is_type_enabled(kApiRequestType) || !store.is_type_enabled(kApiResponseType)) {
    return CallRecordPruning{};
  }
  // Cut to the same 19 characters as the stored time in the query, so that the text comparison
  // sets like against like.
  const std::string cutoff =
      timefmt::format_rfc3339_utc(now - std::chrono::duration_cast<timefmt::Instant::duration>(limits.max_age))
          .substr(0, kSecondsPrefix);
  if (auto opened = store.initialize_storage(); !opened) return fail(std::move(opened.error()));
  return store.default_connection([&](StoreConnection& connection) -> Result<CallRecordPruning> {
    // The transaction's callback returns only a status, so the counts leave it through this
    // variable, and they are reported only once the transaction has succeeded.
    CallRecordPruning pruned;
    Status done = run_immediate_transaction(connection, [&]() -> Status {
      auto removed = remove_old(store, connection, cutoff, limits.max_pairs);
      if (!removed) return fail(std::move(removed.error()));
      pruned = *removed;
      return {};
    });
    if (!done) return fail(std::move(done.error()));
    return pruned;
  });
}

}  // namespace fellgrove
