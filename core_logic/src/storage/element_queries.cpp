// The store's operations on many elements: the batch save, the listings, the finds and the load
// of every stored element at boot.
#include <chrono>
#include <unordered_set>

#include <fmt/format.h>
#include <sqlite3.h>

#include "storage/busy_retry.hpp"

#include "log/log_state.hpp"
#include "storage/element_rows.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/statement_execution.hpp"
#include "storage/storage_state.hpp"
#include "storage/store_schema.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

// `where` is the whole tail of the statement, its keyword included, and goes in as it stands.
// Callers therefore put only fixed text and quoted identifiers there and bind values as
// parameters.
std::string select_sql(std::string_view table, std::string_view where, std::string_view columns = kElementColumnList) {
  if (where.empty()) return fmt::format("SELECT {} FROM {}", columns, quote_identifier(table));
  return fmt::format("SELECT {} FROM {} {}", columns, quote_identifier(table), where);
}

// The mix is not symmetric, so a pair and the same pair swapped do not simply hash alike.
struct KeyHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& key) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(key.first);
    const std::size_t b = std::hash<std::string_view>{}(key.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

// Keeps the first element of every (type, id) key, in list order.
void drop_repeated_keys(std::vector<Element>& elements) {
  if (elements.size() < 2) return;
  // The set holds views into the elements' own texts. That is why the first loop only marks what
  // to keep and the second one moves: a move during the first would pull the text from under the
  // views.
  std::unordered_set<std::pair<std::string_view, std::string_view>, KeyHash> seen;
  seen.reserve(elements.size());
  std::vector<bool> keep(elements.size());
  bool any_dropped = false;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // `second` is true only for the first arrival of a key. For the keys A, B, A, C the marks are
    // true, true, false, true; C then moves to index 2 and the list is cut to 3.
    keep[i] = seen.emplace(elements[i].element_type, elements[i].element_id).second;
    any_dropped = any_dropped || !keep[i];
  }
  if (!any_dropped) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (!keep[i]) continue;
    // The test avoids moving an element onto itself while nothing has been dropped yet.
    if (out != i) elements[out] = std::move(elements[i]);
    ++out;
  }
  elements.resize(out);
}

// The merge rule where the elements before `first_temporary` are the rows of one durable table
// and the rest temporary rows: each part holds a key once (the id keys a durable table, type and
// id the temporary one), so only a temporary row can repeat a key, and only a durable row's.
void drop_shadowed_temporary_rows(std::vector<Element>& elements, std::size_t first_temporary) {
  // With either part empty no key can repeat, and the set is not built.
  if (first_temporary == 0 || first_temporary == elements.size()) return;
  // These views stay valid during the compaction because `out` starts at `first_temporary`, so no
  // durable element is moved or overwritten.
  std::unordered_set<std::pair<std::string_view, std::string_view>, KeyHash> durable;
  durable.reserve(first_temporary);
  for (std::size_t i = 0; i < first_temporary; ++i) durable.emplace(elements[i].element_type, elements[i].element_id);
  std::size_t out = first_temporary;
  for (std::size_t i = first_temporary; i < elements.size(); ++i) {
    if (durable.contains({elements[i].element_type, elements[i].element_id})) continue;
    // With 3 durable rows and 2 temporary ones of which the first is shadowed, the second moves
    // from index 4 to index 3 and the list ends with 4 elements.
    if (out != i) elements[out] = std::move(elements[i]);
    ++out;
  }
  elements.resize(out);
}

// Metadata matches either as plain text equal to the setting or as a JSON object naming it. Text
// that does not parse, or parses to something other than an object, is no match and no error.
bool setting_matches(const Element& element, std::string_view setting) {
  if (!element.element_meta_data) return false;
  const std::string& meta = *element.element_meta_data;
  if (meta == setting) return true;
  auto parsed = json::parse_json(meta);
  if (!parsed || !parsed->is_object()) return false;
  for (const char* member : {"setting_name", "group_path"}) {
    auto found = parsed->find(member);
    // The first of the two members that is a string decides alone: with "setting_name" "a" and
    // "group_path" "b", the setting "a" matches and "b" does not. "group_path" counts only when
    // "setting_name" is missing or not a string.
    if (found != parsed->end() && found->is_string()) return found->get_ref<const std::string&>() == setting;
  }
  return false;
}

}  // namespace

// Stores the whole batch or none of it. The types are checked and grouped before the store is
// opened, the rows are written group by group in one immediate transaction, and the cache is
// updated only after the commit. An empty batch succeeds without opening the store.
Status StorageState::save_elements_batch(std::span<const Element> elements) {
  if (elements.empty()) return {};
  // Groups by exact type text, list order kept inside each group.
  std::vector<std::string_view> group_types;
  SqlTextMap<std::vector<const Element*>> groups;
  for (const auto& element : elements) {
    // One type that is not enabled refuses the batch here, before anything is opened or written.
    if (!is_type_enabled(element.element_type)) return fail(type_not_enabled_error(element.element_type));
    auto [it, inserted] = groups.try_emplace(element.element_type);
    // Only a type's first element adds it, so `group_types` lists the types once each, in order of
    // first appearance. `specs` below is filled in the same order, and `specs[g]` belongs to
    // `group_types[g]`.
    if (inserted) group_types.push_back(it->first);
    it->second.push_back(&element);
  }
  if (auto opened = initialize_storage(); !opened) return opened;
  return default_connection([&](StoreConnection& connection) -> Status {
    std::vector<DurableTableSpec> specs;
    specs.reserve(group_types.size());
    for (std::string_view type : group_types) {
      // The specs are fetched before the transaction begins, so a failure here leaves nothing to
      // undo.
      auto spec = element_table_name(connection, type);
      if (!spec) return fail(std::move(spec.error()));
      specs.push_back(std::move(*spec));
    }
    // Counted before the transaction starts, so the writes of a batch that is then rolled back
    // have been counted as well.
    for (const Element& element : elements) connection.count_element_write(element.element_type, element.element_id);
    const std::string delete_temporary = fmt::format("DELETE FROM {} WHERE element_id = ?1 AND element_type = ?2",
                                                     quote_identifier(kTemporaryElementsTable));
    const std::string any_temporary = fmt::format("SELECT 1 FROM {} WHERE element_type = ?1 LIMIT 1",
                                                  quote_identifier(kTemporaryElementsTable));
    Status committed = run_immediate(connection, [&]() -> Status {
      std::vector<SqlValue> params;
      std::vector<SqlValue> key(2);
      for (std::size_t g = 0; g < group_types.size(); ++g) {
        const DurableTableSpec& spec = specs[g];
        // The statement text depends only on the type's table and columns, so it is built once per
        // group and serves all its elements.
        const std::string insert = build_insert_sql(spec.table_name, spec.columns, true);
        // Inside the immediate transaction no one else can add temporary rows, so when the type has
        // none now, the per-element deletes would remove nothing and are left out.
        const SqlValue type_param[] = {sql_text(std::string(group_types[g]))};
        // The lease is taken inside the retried function: a repeated attempt prepares and binds
        // afresh instead of stepping on with a statement that has already failed.
        auto has_temporary = busy_retry([&]() -> SqliteResult<bool> {
          auto lease = connection.prepare(any_temporary);
          if (!lease) return std::unexpected(std::move(lease.error()));
          if (auto bound = bind_sql_values(lease->get(), type_param); !bound) {
            return std::unexpected(std::move(bound.error()));
          }
          const int rc = sqlite3_step(lease->get());
          if (rc == SQLITE_ROW) return true;
          if (rc == SQLITE_DONE) return false;
          return std::unexpected(sqlite_failure(connection.handle(), rc));
        });
        if (!has_temporary) return fail(std::move(has_temporary.error()));
        // The lookup cannot miss, because `group_types` was filled from the keys of `groups`.
        for (const Element* element : groups.find(group_types[g])->second) {
          params = element_to_params(*element);
          // The attribute values come after the element's own columns and in the order of
          // `spec.columns`, the same list the insert statement was built from. Changing one order
          // without the other would put values into the wrong columns.
          for (auto& value : exposed_attribute_values(spec.columns, *element)) params.push_back(std::move(value));
          if (auto inserted = execute_statement(connection, insert, params); !inserted) {
            return fail(std::move(inserted.error()));
          }
          // From here on the element's temporary copy is removed. Insert and delete share the
          // transaction, so other connections see either the old state or the durable row alone.
          if (!*has_temporary) continue;
          key[0] = sql_text(element->element_id);
          key[1] = sql_text(element->element_type);
          if (auto removed = execute_statement(connection, delete_temporary, key); !removed) {
            return fail(std::move(removed.error()));
          }
        }
      }
      return {};
    });
    // A failed transaction returns before the cache is touched, so the cache does not show rows
    // the file lacks.
    if (!committed) return committed;
    // Committed: the cache follows, in list order so a repeated key keeps its last element.
    return put_in_cache(elements);
  });
}

// Checks the type, opens the store and takes the connection, in that order, then leaves the
// reading to `list_by_type_on`, which expects a connection already held. The other listings and
// finds by type, owner, topic and metadata path follow the same split.
Result<std::vector<Element>> StorageState::list_elements_by_type(std::string_view element_type) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) { return list_by_type_on(connection, element_type); });
}

Result<std::vector<Element>> StorageState::list_by_type_on(StoreConnection& connection,
                                                           std::string_view element_type) const {
  auto spec = element_table_name(connection, element_type);
  if (!spec) return fail(std::move(spec.error()));
  std::vector<Element> out;
  if (auto read = query_elements_into(connection, select_sql(spec->table_name, ""), {}, out); !read) {
    return fail(std::move(read.error()));
  }
  // Remembers where the durable rows end; the merge below relies on this boundary to tell the two
  // parts apart.
  const std::size_t first_temporary = out.size();
  const SqlValue params[] = {sql_text(std::string(element_type))};
  // The temporary table mixes types, so it is filtered by type, while the durable query above
  // reads the type's own table whole. The text never changes and is built once.
  static const std::string temporary = select_sql(kTemporaryElementsTable, "WHERE element_type = ?1");
  if (auto read = query_elements_into(connection, temporary, params, out); !read) return fail(std::move(read.error()));
  drop_shadowed_temporary_rows(out, first_temporary);
  return out;
}

Result<std::vector<Element>> StorageState::list_elements_by_owner_and_type(std::string_view owner_id,
                                                                           std::string_view element_type) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) {
    return list_by_owner_on(connection, owner_id, element_type);
  });
}

Result<std::vector<Element>> StorageState::list_element_blobs_by_owner_and_type(std::string_view owner_id,
                                                                                std::string_view element_type) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) {
    // Reads fewer columns than the full listing, so callers should not take the fields outside
    // this column list as absent from the stored row.
    return list_by_owner_on(connection, owner_id, element_type, kElementKeyAndBlobColumnList);
  });
}

// `columns` has to include the type and the id, because the merge at the end compares rows by
// these two.
Result<std::vector<Element>> StorageState::list_by_owner_on(StoreConnection& connection, std::string_view owner_id,
                                                            std::string_view element_type,
                                                            std::string_view columns) const {
  auto spec = element_table_name(connection, element_type);
  if (!spec) return fail(std::move(spec.error()));
  std::vector<Element> out;
  const SqlValue owner[] = {sql_text(std::string(owner_id))};
  // Only the owner is bound here, since the table already stands for the type; the temporary query
  // below needs the type as its second parameter.
  if (auto read = query_elements_into(connection, select_sql(spec->table_name, "WHERE element_owner_id = ?1", columns),
                                      owner, out);
      !read) {
    return fail(std::move(read.error()));
  }
  const std::size_t first_temporary = out.size();
  const SqlValue params[] = {sql_text(std::string(owner_id)), sql_text(std::string(element_type))};
  constexpr std::string_view kWhere = "WHERE element_owner_id = ?1 AND element_type = ?2";
  static const std::string every_column = select_sql(kTemporaryElementsTable, kWhere);
  static const std::string key_and_blob = select_sql(kTemporaryElementsTable, kWhere, kElementKeyAndBlobColumnList);
  // Anything but the full column list gets the key-and-blob text. A third column list would need
  // its own temporary statement here, or the two parts would be read with different columns.
  const std::string& temporary = columns == kElementColumnList ? every_column : key_and_blob;
  if (auto read = query_elements_into(connection, temporary, params, out); !read) return fail(std::move(read.error()));
  drop_shadowed_temporary_rows(out, first_temporary);
  return out;
}

namespace {

// The first element of the listing (durable rows, then the temporary rows of the type whose key
// the durable table does not hold) with exactly this topic, found through the topic indexes.
// `owner` narrows both queries to one owner.
Result<std::optional<Element>> first_with_topic(StoreConnection& connection, const DurableTableSpec& spec,
                                                std::string_view element_type,
                                                std::optional<std::string_view> owner, std::string_view topic) {
  std::vector<Element> found;
  std::vector<SqlValue> params;
  // The order of the parameters fixes the numbers in both queries. With an owner they are ?1
  // owner, ?2 topic, ?3 type; without one they are ?1 topic, ?2 type. The type is appended only
  // before the second query, so the numbers used by the first stay as they are.
  if (owner) params.push_back(sql_text(std::string(*owner)));
  params.push_back(sql_text(std::string(topic)));
  const std::string durable_where =
      owner ? "WHERE element_owner_id = ?1 AND element_topic = ?2 ORDER BY rowid LIMIT 1"
            : "WHERE element_topic = ?1 ORDER BY rowid LIMIT 1";
  if (auto read = query_elements_into(connection, select_sql(spec.table_name, durable_where), params, found); !read) {
    return fail(std::move(read.error()));
  }
  // A durable match ends the search, as durable rows come first in the listing; the temporary
  // table is then not queried at all.
  if (!found.empty()) return std::optional<Element>(std::move(found.front()));

  const std::string temporary = quote_identifier(kTemporaryElementsTable);
  // Leaves out temporary rows whose key has a durable row, whatever that row's topic is. Suppose
  // the durable row of a key has topic "b" and its temporary row topic "a": a search for "a" finds
  // no durable match, and without this condition it would return the temporary row that the
  // listing by type drops. The outer query has no alias, so its columns are qualified with the
  // table's own name.
  const std::string shadowed = fmt::format(
      "NOT EXISTS (SELECT 1 FROM {0} AS durable WHERE durable.element_id = {1}.element_id AND "
      "durable.element_type = {1}.element_type)",
      quote_identifier(spec.table_name), temporary);
  const std::string temporary_where =
      owner ? fmt::format("WHERE element_owner_id = ?1 AND element_type = ?3 AND element_topic = ?2 AND {} "
                          "ORDER BY rowid LIMIT 1",
                          shadowed)
            : fmt::format("WHERE element_type = ?2 AND element_topic = ?1 AND {} ORDER BY rowid LIMIT 1", shadowed);
  params.push_back(sql_text(std::string(element_type)));
  if (auto read = query_elements_into(connection, select_sql(kTemporaryElementsTable, temporary_where), params, found);
      !read) {
    return fail(std::move(read.error()));
  }
  // No match is a successful result holding an empty optional; errors travel separately.
  if (found.empty()) return std::optional<Element>();
  return std::optional<Element>(std::move(found.front()));
}

}  // namespace

// Only a missing `owner_id` lifts the owner condition. An empty owner text is still compared, and
// finds rows whose owner is empty.
Result<std::optional<Element>> StorageState::find_by_topic_on(StoreConnection& connection,
                                                              std::string_view element_type,
                                                              std::optional<std::string_view> owner_id,
                                                              std::string_view topic) const {
  auto spec = element_table_name(connection, element_type);
  if (!spec) return fail(std::move(spec.error()));
  return first_with_topic(connection, *spec, element_type, owner_id, topic);
}

Result<std::optional<Element>> StorageState::find_element_by_topic(std::string_view element_type,
                                                                   std::string_view topic) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) {
    return find_by_topic_on(connection, element_type, std::nullopt, topic);
  });
}

Result<std::optional<Element>> StorageState::find_owned_element_by_topic(std::string_view owner_id,
                                                                         std::string_view element_type,
                                                                         std::string_view topic) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) {
    return find_by_topic_on(connection, element_type, owner_id, topic);
  });
}

// Takes the listing as a Result, so a caller can pass a listing call straight in and its error
// comes back unchanged. The list is owned here, which allows the match to be moved out instead of
// copied.
Result<std::optional<Element>> StorageState::first_setting_element(Result<std::vector<Element>> listed, std::string_view setting) {
  if (!listed) return fail(std::move(listed.error()));
  for (auto& element : *listed) {
    // The first match in list order wins, so with the store's listings a durable element goes
    // before a temporary one.
    if (setting_matches(element, setting)) return std::optional<Element>(std::move(element));
  }
  return std::optional<Element>();
}

Result<std::optional<Element>> StorageState::find_owned_setting_element(std::string_view owner_id,
                                                                        std::string_view element_type,
                                                                        std::string_view setting) {
  // Reads all the owner's elements of the type and tests their metadata one by one, so the cost
  // grows with their number; the type check and the opening of the store happen inside the
  // listing.
  return first_setting_element(list_elements_by_owner_and_type(owner_id, element_type), setting);
}

Result<std::vector<Element>> StorageState::find_elements_by_meta(std::string_view element_type,
                                                                 std::string_view json_path, std::string_view value) {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) {
    return find_by_meta_on(connection, element_type, json_path, value);
  });
}

// Searches the durable table through an exposed attribute column where the path names one, and
// otherwise through the JSON text. The temporary rows are searched through their JSON text in both
// cases, then merged behind the durable ones.
Result<std::vector<Element>> StorageState::find_by_meta_on(StoreConnection& connection, std::string_view element_type,
                                                           std::string_view json_path, std::string_view value) const {
  auto spec = element_table_name(connection, element_type);
  if (!spec) return fail(std::move(spec.error()));

  const DurableColumnSpec* column = nullptr;
  const std::string_view trimmed = text::trim(json_path);
  if (trimmed.size() > 2 && trimmed.starts_with("$.")) {
    const std::string_view rest = trimmed.substr(2);
    // Only a path of a single member can name a column. "$.Title" gives the key "title", which is
    // compared with the lower-cased `attribute_key`; "$.a.b" and "$.a[0]" keep `column` null and
    // take the JSON route.
    if (rest.find_first_of(".[]") == std::string_view::npos) {
      const std::string key = text::ascii_lowercase(rest);
      for (const auto& candidate : spec->columns) {
        if (candidate.attribute_key == key) {
          column = &candidate;
          break;
        }
      }
    }
  }

  std::vector<Element> out;
  if (column != nullptr) {
    // The value arrives as text while the column may be INTEGER or REAL, so the column's type goes
    // along for the conversion.
    const SqlValue params[] = {typed_search_value(value, column->sql_type)};
    const std::string where = fmt::format("WHERE {} = ?1", quote_identifier(column->column_name));
    if (auto read = query_elements_into(connection, select_sql(spec->table_name, where), params, out); !read) {
      return fail(std::move(read.error()));
    }
  } else {
    const SqlValue params[] = {sql_text(std::string(json_path)), sql_text(std::string(value))};
    // json_extract raises an error on malformed JSON, and one such row would fail the whole
    // search; the json_valid test keeps those rows out.
    const std::string sql = select_sql(spec->table_name,
                                       "WHERE element_meta_data IS NOT NULL AND json_valid(element_meta_data) AND "
                                       "json_extract(element_meta_data, ?1) = ?2");
    if (auto read = query_elements_into(connection, sql, params, out); !read) return fail(std::move(read.error()));
  }
  const std::size_t first_temporary = out.size();
  // The type comes first here, so path and value are ?2 and ?3 instead of the ?1 and ?2 of the
  // durable JSON query.
  const SqlValue params[] = {sql_text(std::string(element_type)), sql_text(std::string(json_path)),
                             sql_text(std::string(value))};
  static const std::string temporary = select_sql(
      kTemporaryElementsTable,
      "WHERE element_type = ?1 AND element_meta_data IS NOT NULL AND json_valid(element_meta_data) AND "
      "json_extract(element_meta_data, ?2) = ?3");
  if (auto read = query_elements_into(connection, temporary, params, out); !read) {
    return fail(std::move(read.error()));
  }
  drop_shadowed_temporary_rows(out, first_temporary);
  return out;
}

// Reads the durable tables first and the temporary table last. This order matters:
// `drop_repeated_keys` keeps the first element of a key, so a durable row wins over a temporary
// one.
Result<std::vector<Element>> StorageState::read_all_elements(StoreConnection& connection) const {
  auto tables = list_durable_tables(connection);
  if (!tables) return fail(std::move(tables.error()));
  std::vector<Element> out;
  for (const auto& table : *tables) {
    if (auto read = query_elements_into(connection, select_sql(table, ""), {}, out); !read) {
      return fail(std::move(read.error()));
    }
  }
  if (auto read = query_elements_into(connection, select_sql(kTemporaryElementsTable, ""), {}, out); !read) {
    return fail(std::move(read.error()));
  }
  // The rows come from several tables, so the general pass over all keys is used here instead of
  // the merge for a single durable table.
  drop_repeated_keys(out);
  return out;
}

// Returns the stored elements and leaves the cache as it is, unlike `load_persisted_elements`.
Result<std::vector<Element>> StorageState::load_all_elements() {
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) { return read_all_elements(connection); });
}

Result<std::vector<Element>> StorageState::load_persisted_elements() {
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  // The cache is replaced before the connection lock goes: a write waiting for the connection
  // commits after this read and then updates the cache itself, so neither can undo the other.
  return default_connection([&](StoreConnection& connection) -> Result<std::vector<Element>> {
    auto loaded = read_all_elements(connection);
    // A failed read returns before the cache is touched, so the old contents stay in use.
    if (!loaded) return loaded;
    ElementCache fresh;
    fresh.reserve(loaded->size());
    // The new cache is filled before the cache lock is taken, so readers wait only for the final
    // move. `put` skips call records, so the cache can end up with fewer entries than the returned
    // list.
    for (const auto& element : *loaded) fresh.put(element);
    // The cache lock is taken while the connection is held. Code that needs both has to keep this
    // order, or two threads could block each other.
    auto cache = element_cache_.lock();
    if (!cache) return fail(std::move(cache.error()));
    **cache = std::move(fresh);
    return loaded;
  });
}

}  // namespace fellgrove
