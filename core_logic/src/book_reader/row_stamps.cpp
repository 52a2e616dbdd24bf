/*
 * Reads short stamps of stored rows (id, revision, owner, metadata and whether the row is
 * temporary), so that changes within an element type can be found without loading whole elements,
 * and fetches the full elements for chosen ids. A type's rows lie in its own table and in a shared
 * temporary table filtered by type. Each public call needs the type enabled and the storage opened
 * before it resolves the table name on the default connection. Stamp lists come back sorted, and
 * diff_element_row_stamps depends on that order to compare a held list with the table in one pass.
 */
#include "book_reader/row_stamps.hpp"

#include <algorithm>
#include <chrono>
#include <compare>
#include <iterator>
#include <optional>

#include <fmt/format.h>
#include <sqlite3.h>

#include "log/log_state.hpp"
#include "storage/busy_retry.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/sql_value.hpp"
#include "storage/statement_execution.hpp"
#include "storage/store_schema.hpp"

namespace fellgrove {
namespace {

// This order is relied on in several places: stamp_from_row and compare_row read the columns by
// number, and the index and the ORDER BY of the diff use the same list. It must also agree with
// how ElementRowStamp values sort, so a change here has to be made in all of them.
constexpr std::string_view kStampColumns = "element_id, element_revision, element_owner_id, element_meta_data";
// The id alone sits before the blob in every row, and the table's key holds it too.
constexpr std::string_view kIdColumn = "element_id";

// The index that holds every stamp column of a type's table, so listing the stamps reads it
// alone. Looked up first: a file that has it needs no write for it.
Status ensure_stamp_index(StoreConnection& connection, const std::string& table) {
  // The index is recognised by name alone. If kStampColumns changes, the name must change too, or
  // a file with the old index would be taken as already having the new one.
  const std::string name = fmt::format("idx_{}_stamps", sanitize_identifier(table));
  const SqlValue params[] = {sql_text(name)};
  // Asked of the schema SQLite holds in memory: a scan of sqlite_schema would read its pages again
  // after every commit of another connection.
  auto present = busy_retry([&]() -> SqliteResult<bool> {
    auto lease = connection.prepare("SELECT 1 FROM pragma_index_info(?1)");
    if (!lease) return std::unexpected(std::move(lease.error()));
    if (auto bound = bind_sql_values(lease->get(), params); !bound) return std::unexpected(std::move(bound.error()));
    const int rc = sqlite3_step(lease->get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(sqlite_failure(connection.handle(), rc));
  });
  if (!present) return fail(std::move(present.error()));
  if (*present) return {};
  // IF NOT EXISTS covers another connection creating the index between the lookup and this
  // statement. Identifiers cannot be bound as parameters, hence the quoting.
  const std::string sql = fmt::format("CREATE INDEX IF NOT EXISTS {} ON {}({})", quote_identifier(name),
                                      quote_identifier(table), kStampColumns);
  return busy_retry([&]() -> SqliteStatus {
    auto ran = connection.run(sql);
    if (!ran) return std::unexpected(std::move(ran.error()));
    return {};
  });
}

// Keeps NULL apart from empty text. The type is asked before the text, because SQLite leaves it
// undefined after a conversion, and the byte count after it, so that it measures the UTF-8 form.
// Taking the length explicitly also keeps embedded zero bytes.
std::optional<std::string> optional_text(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

ElementRowStamp stamp_from_row(sqlite3_stmt* stmt, bool temporary) {
  ElementRowStamp stamp;
  stamp.element_id = optional_text(stmt, 0).value_or(std::string());
  // An id-only query has no further columns to read, so its stamps carry just the id and leave the
  // temporary mark at its default.
  if (sqlite3_column_count(stmt) == 1) return stamp;
  stamp.element_revision = optional_text(stmt, 1);
  stamp.element_owner_id = optional_text(stmt, 2);
  stamp.element_meta_data = optional_text(stmt, 3);
  stamp.temporary = temporary;
  return stamp;
}

// One attempt over every row of `sql`; rows are appended after `keep`.
SqliteStatus read_stamps(StoreConnection& connection, std::string_view sql, std::span<const SqlValue> values,
                         bool temporary, std::vector<ElementRowStamp>& out, std::size_t keep) {
  // Drops what an earlier attempt appended: with keep at 3 and two rows read before a busy
  // failure, the list shrinks from 5 back to 3, and the retry adds no duplicates.
  out.resize(keep);
  auto lease = connection.prepare(sql);
  if (!lease) return std::unexpected(std::move(lease.error()));
  sqlite3_stmt* stmt = lease->get();
  if (auto bound = bind_sql_values(stmt, values); !bound) return std::unexpected(std::move(bound.error()));
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return {};
    // A busy result also leaves here as a failure, so that busy_retry can run the whole query
    // again from its first row.
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
    out.push_back(stamp_from_row(stmt, temporary));
  }
}

// The query under the store's busy retry, with the store's usual timing line.
Status query_stamps(StoreConnection& connection, std::string_view sql, std::span<const SqlValue> values,
                    bool temporary, std::vector<ElementRowStamp>& out) {
  const auto start = std::chrono::steady_clock::now();
  // Taken once, outside the retry, so every attempt cuts back to the same length and rows from
  // earlier queries in the list are preserved.
  const std::size_t keep = out.size();
  Status outcome = busy_retry([&] { return read_stamps(connection, sql, values, temporary, out, keep); });
  // The last failed attempt may have left some rows behind; the caller's list returns to its
  // earlier length.
  if (!outcome) out.resize(keep);
  // Without a log, the label and row count are never formatted.
  if (!global_log_installed()) return outcome;
  const std::string rows = outcome ? fmt::format(" returned {} row(s)", out.size() - keep) : std::string();
  log_timed_outcome(fmt::format("SQLite query '{}'{}", connection.log_label(sql), rows), start, outcome);
  return outcome;
}

// SQLite gives no text for a NULL (nor when out of memory: the row then reads as changed, and is
// only read again).
std::optional<std::string_view> column_view(sqlite3_stmt* stmt, int column) {
  // The view points into SQLite's own buffer, which is valid only until the statement moves on, so
  // it must be compared before the next step.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// NULL sorts before any text, the empty string included, as it does in SQLite's ascending order.
// NULL against "" therefore counts as a difference.
std::strong_ordering compare_text(std::optional<std::string_view> row, const std::optional<std::string>& held) {
  if (row.has_value() != held.has_value()) return row.has_value() <=> held.has_value();
  if (!row) return std::strong_ordering::equal;
  // Compares bytes as unsigned values, which matches SQLite's default BINARY collation. A
  // different order here would put the walk out of step with the index.
  return *row <=> std::string_view(*held);
}

// The statement's row (of a type's own table) against a stamp, in the stamps' order.
std::strong_ordering compare_row(sqlite3_stmt* stmt, const ElementRowStamp& held) {
  // A NULL id is taken as empty, just as stamp_from_row stores it, so such a row still matches its
  // own stamp.
  const std::string_view id = column_view(stmt, 0).value_or(std::string_view());
  if (auto order = id <=> std::string_view(held.element_id); order != 0) return order;
  if (auto order = compare_text(column_view(stmt, 1), held.element_revision); order != 0) return order;
  if (auto order = compare_text(column_view(stmt, 2), held.element_owner_id); order != 0) return order;
  if (auto order = compare_text(column_view(stmt, 3), held.element_meta_data); order != 0) return order;
  // The row is durable, and false sorts before true, so against a temporary stamp that is equal in
  // all else the row comes first.
  return held.temporary ? std::strong_ordering::less : std::strong_ordering::equal;
}

// One attempt at walking the rows of `sql` (a type's own table in the stamps' order) beside the
// stamps of `held` that are not temporary.
SqliteStatus diff_durable_rows(StoreConnection& connection, std::string_view sql, std::span<const ElementRowStamp> held,
                               RowStampDifference& out) {
  // Each attempt starts from empty lists, since a busy failure may have left half a comparison in
  // them.
  out.added.clear();
  out.dropped.clear();
  auto lease = connection.prepare(sql);
  if (!lease) return std::unexpected(std::move(lease.error()));
  sqlite3_stmt* stmt = lease->get();
  std::size_t next = 0;
  // Temporary stamps are mixed into the held list and are compared separately by the caller. They
  // must be skipped after each advance, or they would be reported here as dropped.
  auto skip_temporary = [&] {
    while (next < held.size() && held[next].temporary) ++next;
  };
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
    // Stays "less" when no held stamp is left to compare, which makes the row count as added.
    std::strong_ordering order = std::strong_ordering::less;
    // Held stamps that sort before the row have no row any more and are dropped. With rows A, C
    // and held A, B, row A matches, then row C passes B, so B is dropped and C added. A row whose
    // revision went from r1 to r2 gives the old stamp as dropped and the new one as added.
    for (skip_temporary(); next < held.size(); skip_temporary()) {
      order = compare_row(stmt, held[next]);
      if (order != std::strong_ordering::greater) break;
      out.dropped.push_back(held[next++]);
      order = std::strong_ordering::less;
    }
    // Only a match uses up the held stamp. When the row sorts first, the held stamp stays in
    // place, as a later row may still match it.
    if (order == std::strong_ordering::equal) {
      ++next;
    } else {
      out.added.push_back(stamp_from_row(stmt, false));
    }
  }
  // Stamps beyond the last row have nothing left in the table to match.
  for (skip_temporary(); next < held.size(); skip_temporary()) out.dropped.push_back(held[next++]);
  return {};
}

// The rows of the type's table and its temporary rows, with `columns` (one of the two above).
Result<std::vector<ElementRowStamp>> list_rows(StorageState& store, std::string_view element_type,
                                               std::string_view columns) {
  if (!store.is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = store.initialize_storage(); !opened) return fail(std::move(opened.error()));
  return store.default_connection([&](StoreConnection& connection) -> Result<std::vector<ElementRowStamp>> {
    auto spec = store.element_table_name(connection, element_type);
    if (!spec) return fail(std::move(spec.error()));
    // The id-only listing does without the stamp index, so it never causes the write that creates
    // it.
    if (columns == kStampColumns) {
      if (auto ensured = ensure_stamp_index(connection, spec->table_name); !ensured) {
        return fail(std::move(ensured.error()));
      }
    }
    std::vector<ElementRowStamp> out;
    const std::string durable = fmt::format("SELECT {} FROM {}", columns, quote_identifier(spec->table_name));
    if (auto read = query_stamps(connection, durable, {}, false, out); !read) return fail(std::move(read.error()));
    // The temporary table mixes element types and needs the filter, while the durable table
    // belongs to this type alone. Its rows are appended after the durable ones, unsorted.
    const std::string temporary = fmt::format("SELECT {} FROM {} WHERE element_type = ?1", columns,
                                              quote_identifier(kTemporaryElementsTable));
    const SqlValue params[] = {sql_text(std::string(element_type))};
    if (auto read = query_stamps(connection, temporary, params, true, out); !read) return fail(std::move(read.error()));
    return out;
  });
}

}  // namespace

// Results follow the order of `ids`. An id found in neither table is left out without an error, so
// the result can be shorter than the request and should be matched by element id, not by position.
Result<std::vector<Element>> list_stored_elements(StorageState& store, std::string_view element_type,
                                                  std::span<const std::string> ids) {
  if (!store.is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = store.initialize_storage(); !opened) return fail(std::move(opened.error()));
  return store.default_connection([&](StoreConnection& connection) -> Result<std::vector<Element>> {
    auto spec = store.element_table_name(connection, element_type);
    if (!spec) return fail(std::move(spec.error()));
    const std::string durable = fmt::format("SELECT {} FROM {} WHERE element_id = ?1", kElementColumnList,
                                            quote_identifier(spec->table_name));
    const std::string temporary =
        fmt::format("SELECT {} FROM {} WHERE element_id = ?1 AND element_type = ?2", kElementColumnList,
                    quote_identifier(kTemporaryElementsTable));
    std::vector<Element> out;
    for (const std::string& id : ids) {
      const std::size_t before = out.size();
      const SqlValue params[] = {sql_text(id), sql_text(std::string(element_type))};
      // The durable query has a single placeholder, so just the first parameter is passed; SQLite
      // refuses to bind an index the statement does not have.
      if (auto read = query_elements_into(connection, durable, std::span(params, 1), out); !read) {
        return fail(std::move(read.error()));
      }
      // A durable row takes precedence: the temporary table is asked only for ids that the type's
      // own table lacks.
      if (out.size() > before) continue;
      if (auto read = query_elements_into(connection, temporary, params, out); !read) {
        return fail(std::move(read.error()));
      }
    }
    return out;
  });
}

// Unlike list_stored_elements, this reads both tables for every id, so an id present in both
// yields two stamps that differ in the temporary mark. Unknown ids yield none.
Result<std::vector<ElementRowStamp>> list_element_row_stamps(StorageState& store, std::string_view element_type,
                                                             std::span<const std::string> ids) {
  if (!store.is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = store.initialize_storage(); !opened) return fail(std::move(opened.error()));
  auto rows = store.default_connection([&](StoreConnection& connection) -> Result<std::vector<ElementRowStamp>> {
    auto spec = store.element_table_name(connection, element_type);
    if (!spec) return fail(std::move(spec.error()));
    const std::string durable = fmt::format("SELECT {} FROM {} WHERE element_id = ?1", kStampColumns,
                                            quote_identifier(spec->table_name));
    const std::string temporary = fmt::format("SELECT {} FROM {} WHERE element_id = ?1 AND element_type = ?2",
                                              kStampColumns, quote_identifier(kTemporaryElementsTable));
    std::vector<ElementRowStamp> out;
    for (const std::string& id : ids) {
      const SqlValue params[] = {sql_text(id), sql_text(std::string(element_type))};
      if (auto read = query_stamps(connection, durable, std::span(params, 1), false, out); !read) {
        return fail(std::move(read.error()));
      }
      if (auto read = query_stamps(connection, temporary, params, true, out); !read) {
        return fail(std::move(read.error()));
      }
    }
    return out;
  });
  if (!rows) return fail(std::move(rows.error()));
  // The rows arrived in the order of the ids, durable before temporary, so they are sorted to give
  // the same order as the full listing.
  std::ranges::sort(*rows);
  return rows;
}

// `held` must be sorted as list_element_row_stamps returns it; otherwise unchanged rows could be
// reported as both dropped and added. `added` receives stamps present now but not held, and
// `dropped` the held ones that no longer match a row.
Result<RowStampDifference> diff_element_row_stamps(StorageState& store, std::string_view element_type,
                                                   std::span<const ElementRowStamp> held) {
  if (!store.is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = store.initialize_storage(); !opened) return fail(std::move(opened.error()));
  auto difference = store.default_connection([&](StoreConnection& connection) -> Result<RowStampDifference> {
    auto spec = store.element_table_name(connection, element_type);
    if (!spec) return fail(std::move(spec.error()));
    if (auto ensured = ensure_stamp_index(connection, spec->table_name); !ensured) {
      return fail(std::move(ensured.error()));
    }
    // In the index's own order, so SQLite walks it without sorting.
    const std::string durable = fmt::format("SELECT {} FROM {} ORDER BY {}", kStampColumns,
                                            quote_identifier(spec->table_name), kStampColumns);
    RowStampDifference out;
    // Has to run before the temporary rows are compared, because each attempt clears both lists of
    // `out`.
    if (auto read = busy_retry([&] { return diff_durable_rows(connection, durable, held, out); }); !read) {
      return fail(std::move(read.error()));
    }
    // The temporary rows are few, if any: compared as whole lists.
    std::vector<ElementRowStamp> temporary_now;
    const std::string temporary = fmt::format("SELECT {} FROM {} WHERE element_type = ?1", kStampColumns,
                                              quote_identifier(kTemporaryElementsTable));
    const SqlValue params[] = {sql_text(std::string(element_type))};
    if (auto read = query_stamps(connection, temporary, params, true, temporary_now); !read) {
      return fail(std::move(read.error()));
    }
    // set_difference needs both inputs sorted. The table's rows are sorted here, while copy_if
    // keeps the order that `held` already has.
    std::ranges::sort(temporary_now);
    std::vector<ElementRowStamp> temporary_held;
    std::ranges::copy_if(held, std::back_inserter(temporary_held), &ElementRowStamp::temporary);
    std::ranges::set_difference(temporary_now, temporary_held, std::back_inserter(out.added));
    std::ranges::set_difference(temporary_held, temporary_now, std::back_inserter(out.dropped));
    return out;
  });
  if (!difference) return fail(std::move(difference.error()));
  // Each list holds the durable differences followed by the temporary ones, so a final sort merges
  // the two runs into one order.
  std::ranges::sort(difference->added);
  std::ranges::sort(difference->dropped);
  return difference;
}

// The sorted result can be kept and later passed to diff_element_row_stamps as `held`.
Result<std::vector<ElementRowStamp>> list_element_row_stamps(StorageState& store, std::string_view element_type) {
  auto rows = list_rows(store, element_type, kStampColumns);
  if (!rows) return fail(std::move(rows.error()));
  std::ranges::sort(*rows);
  return rows;
}

// The ids come unsorted, durable rows first, and an id present in both tables appears twice.
Result<std::vector<std::string>> list_stored_element_ids(StorageState& store, std::string_view element_type) {
  auto rows = list_rows(store, element_type, kIdColumn);
  if (!rows) return fail(std::move(rows.error()));
  std::vector<std::string> ids;
  ids.reserve(rows->size());
  for (ElementRowStamp& row : *rows) ids.push_back(std::move(row.element_id));
  return ids;
}

}  // namespace fellgrove
