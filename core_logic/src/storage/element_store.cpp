// The store's road for one element at a time: get, insert, update, delete and cache.
#include <fmt/format.h>

#include "storage/element_rows.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/statement_execution.hpp"
#include "storage/storage_state.hpp"
#include "storage/store_schema.hpp"

namespace fellgrove {

namespace {

// Both tables are read through this one text. It names the element columns instead of using *, so
// a type's table with extra attribute columns gives the same result shape as the temporary one.
std::string select_by_key_sql(std::string_view table) {
  return fmt::format("SELECT {} FROM {} WHERE element_id = ?1 AND element_type = ?2", kElementColumnList,
                     quote_identifier(table));
}

std::string delete_by_key_sql(std::string_view table) {
  return fmt::format("DELETE FROM {} WHERE element_id = ?1 AND element_type = ?2", quote_identifier(table));
}

// Binds the twelve non-key columns, then the type's attribute columns, then the key. Column index
// 2 binds ?1 and index 13 binds ?12, so attributes start at ?13. With two attribute columns they
// take ?13 and ?14, and the key takes ?15 and ?16. The values in update_on must be pushed in
// exactly this order.
std::string update_sql(const DurableTableSpec& spec) {
  std::string set;
  for (std::size_t i = 2; i < kElementColumnCount; ++i) {
    if (i > 2) set += ", ";
    set += fmt::format("{} = ?{}", quote_identifier(kElementColumnNames[i]), i - 1);
  }
  const std::size_t k = spec.columns.size();
  for (std::size_t c = 0; c < k; ++c) {
    set += fmt::format(", {} = ?{}", quote_identifier(spec.columns[c].column_name), 13 + c);
  }
  return fmt::format("UPDATE {} SET {} WHERE element_id = ?{} AND element_type = ?{}", quote_identifier(spec.table_name),
                     set, 13 + k, 14 + k);
}

// Temporary rows have no attribute columns, so this text is fixed: its numbering is that of
// update_sql with none, the key at ?13 and ?14.
constexpr std::string_view kUpdateTemporarySql =
    "UPDATE temporary_elements SET element_address = ?1, element_topic = ?2, element_data_blob = ?3, "
    "element_key = ?4, element_owner_id = ?5, element_origin = ?6, element_revision = ?7, element_meta_data = ?8, "
    "element_crdt_data = ?9, element_crdt_sync_time = ?10, element_time_start = ?11, element_time_end = ?12 "
    "WHERE element_id = ?13 AND element_type = ?14";

// Id first, then type: the select and delete texts above bind them as ?1 and ?2 in that order.
std::vector<SqlValue> key_params(std::string_view element_id, std::string_view element_type) {
  std::vector<SqlValue> params;
  params.reserve(2);
  params.push_back(sql_text(std::string(element_id)));
  params.push_back(sql_text(std::string(element_type)));
  return params;
}

}  // namespace

// Looks in memory only, under the cache's lock. A lock that fails is an error, not a miss. Note
// that ElementKeyParts takes the type before the id, the reverse of the parameters here.
Result<std::optional<Element>> StorageState::cached_element(std::string_view element_id,
                                                            std::string_view element_type) {
  auto cache = element_cache_.lock();
  if (!cache) return fail(std::move(cache.error()));
  return (**cache).find(ElementKeyParts{element_type, element_id});
}

// With a pending list the change is only recorded there and the shared cache stays as it is; with
// null it reaches the cache at once.
Status StorageState::cache_put(CacheChanges* pending, std::span<const Element> elements) {
  if (pending == nullptr) return put_in_cache(elements);
  for (const auto& element : elements) pending->put(element);
  return {};
}

Status StorageState::cache_erase(CacheChanges* pending, std::string_view element_type, std::string_view element_id) {
  if (pending != nullptr) {
    pending->erase(ElementKeyParts{element_type, element_id});
    return {};
  }
  auto cache = element_cache_.lock();
  if (!cache) return fail(std::move(cache.error()));
  (**cache).erase(ElementKeyParts{element_type, element_id});
  return {};
}

Result<std::optional<Element>> StorageState::get_element(std::string_view element_id, std::string_view element_type) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  auto cached = cached_element(element_id, element_type);
  // Returns both a lock error and a hit as they are; just a plain miss goes on to open the storage
  // and query it.
  if (!cached || *cached) return cached;
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) {
    return read_element(connection, nullptr, element_id, element_type);
  });
}

// Asks the type's table first and the temporary table only when that gives no row, so the durable
// row wins when both exist.
Result<std::optional<Element>> StorageState::read_element(StoreConnection& connection, CacheChanges* pending,
                                                          std::string_view element_id, std::string_view element_type) {
  auto spec = element_table_name(connection, element_type);
  if (!spec) return fail(std::move(spec.error()));
  const std::vector<SqlValue> params = key_params(element_id, element_type);
  auto durable = query_elements(connection, select_by_key_sql(spec->table_name), params);
  if (!durable) return fail(std::move(durable.error()));
  std::optional<Element> found;
  if (!durable->empty()) {
    found = std::move(durable->front());
  } else {
    auto temporary = query_elements(connection, select_by_key_sql(kTemporaryElementsTable), params);
    if (!temporary) return fail(std::move(temporary.error()));
    if (!temporary->empty()) found = std::move(temporary->front());
  }
  // Absence is a success with an empty optional. Nothing is cached for it, so the next lookup
  // queries both tables again.
  if (!found) return std::optional<Element>();
  // A failure to cache the row makes the whole read fail, although the row was found.
  if (auto cached = cache_put(pending, std::span(&*found, 1)); !cached) return fail(std::move(cached.error()));
  return found;
}

Status StorageState::insert_element(const Element& element) {
  if (!is_type_enabled(element.element_type)) return fail(type_not_enabled_error(element.element_type));
  if (auto opened = initialize_storage(); !opened) return opened;
  // The type decides how long the commit waits: for the log file alone, or for the disk.
  const CommitWait wait = commits_without_disk_wait(element.element_type) ? CommitWait::LogFile : CommitWait::Disk;
  return on_default_connection(wait, [&](StoreConnection& connection) -> Status {
    // The row and the removal of its temporary copy commit once. A failed removal still keeps
    // the row, as it would after a commit of its own: the removal's error is the answer then.
    Status removed;
    // A failed insert makes the body fail. A failed removal is kept in `removed` while the body
    // still reports success, so the new row is committed.
    Status committed = commit_together(connection, [&]() -> Status {
      if (auto inserted = insert_durable_on(connection, element); !inserted) return inserted;
      removed = remove_temporary_on(connection, element.element_id, element.element_type);
      return {};
    });
    // When the insert failed, `removed` still holds its initial success, so the insert's error is
    // returned. When the removal had failed and the commit then fails too, the removal's error
    // takes precedence.
    if (!committed) return removed ? committed : removed;
    // The durable row stands: from here on the cache must show it, whatever happens next.
    if (auto cached = put_in_cache(std::span(&element, 1)); !cached) return cached;
    return removed;
  });
}

// The insert for a caller that already holds a connection: it groups nothing into a commit itself,
// and records the cache change in `pending` when one is given. A failed removal of the temporary
// row is returned as an error after the cache step is done.
Status StorageState::insert_on(StoreConnection& connection, CacheChanges* pending, const Element& element) {
  if (auto inserted = insert_durable_on(connection, element); !inserted) return inserted;
  // The durable row stands: from here on the cache must show it, whatever happens next.
  if (auto cached = cache_put(pending, std::span(&element, 1)); !cached) return cached;
  return remove_temporary_on(connection, element.element_id, element.element_type);
}

Status StorageState::insert_durable_on(StoreConnection& connection, const Element& element) {
  auto table = ensured_type_table(connection, element.element_type);
  if (!table) return fail(std::move(table.error()));
  connection.count_element_write(element.element_type, element.element_id);
  std::vector<SqlValue> params = element_to_params(element);
  // Attribute values follow the fourteen element values in the order of the spec's columns,
  // because the insert statement numbers its parameters that way.
  for (auto& value : exposed_attribute_values((*table)->spec.columns, element)) params.push_back(std::move(value));
  auto inserted = execute_statement(connection, (*table)->insert_statement, params);
  if (!inserted) return fail(std::move(inserted.error()));
  return {};
}

// The number of rows removed is ignored: an element that never had a temporary copy is the normal
// case, not an error.
Status StorageState::remove_temporary_on(StoreConnection& connection, std::string_view element_id,
                                         std::string_view element_type) {
  static const std::string sql = delete_by_key_sql(kTemporaryElementsTable);
  auto removed = execute_statement(connection, sql, key_params(element_id, element_type));
  if (!removed) return fail(std::move(removed.error()));
  return {};
}

Status StorageState::update_element(const Element& element) {
  if (!is_type_enabled(element.element_type)) return fail(type_not_enabled_error(element.element_type));
  if (auto opened = initialize_storage(); !opened) return opened;
  return default_connection([&](StoreConnection& connection) { return update_on(connection, nullptr, element); });
}

Status StorageState::update_on(StoreConnection& connection, CacheChanges* pending, const Element& element) {
  auto spec = element_table_name(connection, element.element_type);
  if (!spec) return fail(std::move(spec.error()));
  // Counted before the statement runs, so an update that then fails or matches no row is counted
  // as well.
  connection.count_element_write(element.element_type, element.element_id);
  // Twelve non-key values, one per attribute column, then id and type: 14 + k in all, matching the
  // numbering of update_sql.
  std::vector<SqlValue> params;
  params.reserve(14 + spec->columns.size());
  append_non_key_params(element, params);
  for (auto& value : exposed_attribute_values(spec->columns, element)) params.push_back(std::move(value));
  params.push_back(sql_text(element.element_id));
  params.push_back(sql_text(element.element_type));
  auto changed = execute_statement(connection, update_sql(*spec), params);
  if (!changed) return fail(std::move(changed.error()));
  // No changed row means that the type's table lacks the element, so its temporary row is tried.
  // An element found there is updated in place and stays temporary.
  if (*changed == 0) {
    // A fresh list of fourteen values, since the first one may carry attribute values that the
    // temporary table has no columns for.
    std::vector<SqlValue> temporary_params;
    temporary_params.reserve(14);
    append_non_key_params(element, temporary_params);
    temporary_params.push_back(sql_text(element.element_id));
    temporary_params.push_back(sql_text(element.element_type));
    auto temporary = execute_statement(connection, kUpdateTemporarySql, temporary_params);
    if (!temporary) return fail(std::move(temporary.error()));
    // Neither table has the element. The failure comes before cache_put, so the cache is left
    // untouched.
    if (*temporary == 0) {
      return fail(CoreError::storage(
          fmt::format("Element not found for update: {} ({})", element.element_id, element.element_type)));
    }
  }
  return cache_put(pending, std::span(&element, 1));
}

Status StorageState::delete_element(std::string_view element_id, std::string_view element_type) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return opened;
  return default_connection([&](StoreConnection& connection) {
    return delete_on(connection, nullptr, element_id, element_type);
  });
}

// Deletes from both tables, because a temporary row left behind would be found by read_element
// once the durable one is gone.
Status StorageState::delete_on(StoreConnection& connection, CacheChanges* pending, std::string_view element_id,
                               std::string_view element_type) {
  auto spec = element_table_name(connection, element_type);
  if (!spec) return fail(std::move(spec.error()));
  connection.count_element_write(element_type, element_id);
  const std::vector<SqlValue> params = key_params(element_id, element_type);
  auto durable = execute_statement(connection, delete_by_key_sql(spec->table_name), params);
  if (!durable) return fail(std::move(durable.error()));
  // The durable row is gone: drop the cached copy now, so a later read goes to the database.
  if (auto dropped = cache_erase(pending, element_type, element_id); !dropped) return dropped;
  auto temporary = execute_statement(connection, delete_by_key_sql(kTemporaryElementsTable), params);
  if (!temporary) return fail(std::move(temporary.error()));
  // One row in either table is enough for success; only 0 + 0 is reported as not found. The cached
  // copy has already been dropped by then.
  if (*durable + *temporary == 0) {
    return fail(CoreError::storage(fmt::format("Element not found for delete: {} ({})", element_id, element_type)));
  }
  return {};
}

Status StorageState::cache_element(const Element& element) {
  if (!is_type_enabled(element.element_type)) return fail(type_not_enabled_error(element.element_type));
  if (auto opened = initialize_storage(); !opened) return opened;
  return default_connection([&](StoreConnection& connection) {
    return cache_element_on(connection, nullptr, element);
  });
}

// Writes the temporary row first and the cache second, so an element whose row was refused does
// not enter the cache.
Status StorageState::cache_element_on(StoreConnection& connection, CacheChanges* pending, const Element& element) {
  // An empty column list leaves just the fourteen element columns, and `true` selects OR REPLACE,
  // so caching an element again overwrites its earlier row. The text is built once and reused.
  static const std::string sql = build_insert_sql(kTemporaryElementsTable, {}, true);
  connection.count_element_write(element.element_type, element.element_id);
  auto written = execute_statement(connection, sql, element_to_params(element));
  if (!written) return fail(std::move(written.error()));
  return cache_put(pending, std::span(&element, 1));
}

}  // namespace fellgrove
