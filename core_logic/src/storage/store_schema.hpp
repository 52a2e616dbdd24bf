#pragma once
// The tables of "elements.db": the two fixed tables (engine_metadata, temporary_elements) and the
// durable table of each element type, "elements_" and the type's sanitised name, with the
// fourteen element columns, one "attr_" column per locally exposed attribute, and their indexes.
// Every statement is "IF NOT EXISTS": running them again only adds what is missing and never
// alters an existing table. Pure builders plus `create_type_table`, which runs on a connection
// that the caller holds.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "element/element_type_registry.hpp"
#include "storage/durable_table_spec.hpp"
#include "storage/store_connection.hpp"

namespace fellgrove {

inline constexpr std::string_view kEngineMetadataTable = "engine_metadata";
inline constexpr std::string_view kTemporaryElementsTable = "temporary_elements";
inline constexpr std::string_view kDurableTablePrefix = "elements_";
inline constexpr std::size_t kElementColumnCount = 14;

// The fourteen element columns in store order.
inline constexpr std::string_view kElementColumnNames[kElementColumnCount] = {
    "element_id",       "element_type",      "element_address",        "element_topic",
    "element_data_blob", "element_key",      "element_owner_id",       "element_origin",
    "element_revision", "element_meta_data", "element_crdt_data",      "element_crdt_sync_time",
    "element_time_start", "element_time_end"};

// The column list that every SELECT of the store names.
inline constexpr std::string_view kElementColumnList =
    "element_id, element_type, element_address, element_topic, element_data_blob, element_key, "
    "element_owner_id, element_origin, element_revision, element_meta_data, element_crdt_data, "
    "element_crdt_sync_time, element_time_start, element_time_end";

// The columns of a listing that reads only each element's key and data blob.
inline constexpr std::string_view kElementKeyAndBlobColumnList = "element_id, element_type, element_data_blob";

// `schema` may be null (a type that the registry does not hold): no exposed columns.
std::optional<DurableColumnSpec> exposed_column_spec(std::string_view exposed_name, const ElementTypeSchema* schema,
                                                     std::set<std::string>& taken_keys);
DurableTableSpec durable_table_spec(std::string_view element_type, const ElementTypeSchema* schema);

// The statements of the fixed tables, in the order the opening runs them.
std::string engine_metadata_table_sql();
std::vector<std::string> temporary_table_sql();  // CREATE TABLE, then its four indexes

// CREATE TABLE then the six fixed indexes then two per exposed column.
std::vector<std::string> type_table_sql(const DurableTableSpec& spec);

// Runs `statements` in order, stopping at the first failure (the raw SQLite failure).
SqliteStatus run_schema_statements(StoreConnection& connection, const std::vector<std::string>& statements);

inline SqliteStatus create_type_table(StoreConnection& connection, const DurableTableSpec& spec) {
  return run_schema_statements(connection, type_table_sql(spec));
}

}  // namespace fellgrove
