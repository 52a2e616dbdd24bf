/*
 * Fetches many elements of one type with at most two statements. The ids go as a JSON array to the
 * type's table, and those it did not return go to the temporary table, whose rows are appended to
 * the same result. Ids that are not valid UTF-8 cannot take this route, so the whole request then
 * falls back to single lookups.
 */
#include "storage/elements_by_ids.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "storage/sql_identifiers.hpp"
#include "storage/statement_execution.hpp"
#include "storage/storage_state.hpp"
#include "storage/store_schema.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

// The ids travel as one JSON array, so the statement text (and its prepared statement) is the
// same for any number of them.
std::string select_by_ids_sql(std::string_view table) {
  return fmt::format("SELECT {} FROM {} WHERE element_type = ?1 AND element_id IN (SELECT value FROM json_each(?2))",
                     kElementColumnList, quote_identifier(table));
}

}  // namespace

Result<std::vector<Element>> get_elements_by_ids(StorageState& store, std::string_view element_type,
                                                 std::span<const std::string> element_ids) {
  if (!store.is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  // Answers an empty request before the storage is opened.
  if (element_ids.empty()) return std::vector<Element>();
  // A JSON text holds only UTF-8: other ids are looked up one by one.
  if (!std::ranges::all_of(element_ids, [](const std::string& id) { return utf8::is_valid(id); })) {
    std::vector<Element> found;
    for (const auto& id : element_ids) {
      auto element = store.get_element(id, element_type);
      if (!element) return fail(std::move(element.error()));
      // Absent ids are skipped, so the result can be shorter than the request.
      if (element->has_value()) found.push_back(std::move(**element));
    }
    return found;
  }
  if (auto opened = store.initialize_storage(); !opened) return fail(std::move(opened.error()));
  return store.default_connection([&](StoreConnection& connection) -> Result<std::vector<Element>> {
    auto spec = store.element_table_name(connection, element_type);
    if (!spec) return fail(std::move(spec.error()));
    const std::vector<SqlValue> params{sql_text(std::string(element_type)),
                                       sql_text(nlohmann::json(element_ids).dump())};
    auto found = query_elements(connection, select_by_ids_sql(spec->table_name), params);
    if (!found) return fail(std::move(found.error()));
    // Only ids without a durable row are asked of the temporary table, which keeps a temporary
    // copy from appearing beside its durable row. For ids a, b, c with a and c durable, `missing`
    // is just b.
    std::vector<std::string> missing;
    for (const auto& id : element_ids) {
      const bool durable = std::ranges::any_of(*found, [&](const Element& e) { return e.element_id == id; });
      if (!durable) missing.push_back(id);
    }
    if (missing.empty()) return std::move(*found);
    const std::vector<SqlValue> rest{sql_text(std::string(element_type)), sql_text(nlohmann::json(missing).dump())};
    // Appends to `found`, so the durable rows already read stay in front.
    if (auto temporary = query_elements_into(connection, select_by_ids_sql(kTemporaryElementsTable), rest, *found);
        !temporary) {
      return fail(std::move(temporary.error()));
    }
    return std::move(*found);
  });
}

}  // namespace fellgrove
