/*
 * Turns element type schemas into SQL text and runs it. `durable_table_spec` first settles the
 * table name and the exposed columns, and `type_table_sql` then renders that spec as a table and
 * its indexes. Names and declarations are paired by array position, so a change to the column
 * order must be made in the name list and in both declaration lists.
 */
#include "storage/store_schema.hpp"

#include <fmt/format.h>

#include "storage/sql_identifiers.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

// Entry i declares `kElementColumnNames[i]`: the BLOBs at 4 and 10 are `element_data_blob` and
// `element_crdt_data`, and the INTEGERs at 11 to 13 are the three times.
constexpr std::string_view kDurableDeclarations[kElementColumnCount] = {
    "TEXT PRIMARY KEY", "TEXT NOT NULL", "TEXT", "TEXT", "BLOB",    "TEXT",    "TEXT",
    "TEXT",             "TEXT",          "TEXT", "BLOB", "INTEGER", "INTEGER", "INTEGER"};

// Differs from the durable list only at position 0: one table holds many types here, so the id
// alone is no key.
constexpr std::string_view kTemporaryDeclarations[kElementColumnCount] = {
    "TEXT NOT NULL", "TEXT NOT NULL", "TEXT", "TEXT", "BLOB",    "TEXT",    "TEXT",
    "TEXT",          "TEXT",          "TEXT", "BLOB", "INTEGER", "INTEGER", "INTEGER"};

// Matching ignores case, and an unlisted type falls back to TEXT: "Boolean" gives INTEGER,
// "timestamp" gives TEXT.
std::string sql_type_for(std::string_view attribute_type) {
  const std::string t = text::ascii_lowercase(attribute_type);
  if (t == "int" || t == "integer" || t == "bool" || t == "boolean") return "INTEGER";
  if (t == "real" || t == "float" || t == "double" || t == "number") return "REAL";
  return "TEXT";
}

// The layout of the fixed tables: one definition per line, indented by 20 blanks, the closing
// parenthesis on a line of its own indented by 16.
std::string fixed_table_sql(std::string_view table, const std::vector<std::string>& lines) {
  std::string sql = fmt::format("CREATE TABLE IF NOT EXISTS {} (\n", quote_identifier(table));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    sql.append(20, ' ');
    sql += lines[i];
    // SQL rejects a comma before the closing parenthesis, so the last definition goes without one.
    if (i + 1 < lines.size()) sql.push_back(',');
    sql.push_back('\n');
  }
  sql.append(16, ' ');
  sql.push_back(')');
  return sql;
}

}  // namespace

// Gives no column for a blank name or one already taken. `taken_keys` carries the lowercased names
// between calls, so one set must serve a whole table: after "Title", the name " title " trims and
// lowercases to the same key and is dropped. SQLite compares column names without case, so keeping
// both could make CREATE TABLE fail.
std::optional<DurableColumnSpec> exposed_column_spec(std::string_view exposed_name, const ElementTypeSchema* schema,
                                                     std::set<std::string>& taken_keys) {
  const std::string_view trimmed = text::trim(exposed_name);
  if (trimmed.empty()) return std::nullopt;
  std::string key = text::ascii_lowercase(trimmed);
  if (!taken_keys.insert(key).second) return std::nullopt;
  // TEXT stays when there is no schema or no attribute of that name; otherwise the first match
  // decides.
  std::string sql_type = "TEXT";
  if (schema != nullptr) {
    for (const auto& attribute : schema->attributes) {
      if (text::ascii_iequals(attribute.name, trimmed)) {
        sql_type = sql_type_for(attribute.attribute_type);
        break;
      }
    }
  }
  // The "attr_" prefix keeps an exposed name such as "element_id" from clashing with the fixed
  // column.
  return DurableColumnSpec{std::move(key), "attr_" + sanitize_identifier(trimmed), std::move(sql_type)};
}

DurableTableSpec durable_table_spec(std::string_view element_type, const ElementTypeSchema* schema) {
  DurableTableSpec spec;
  spec.table_name = std::string(kDurableTablePrefix) + sanitize_identifier(element_type);
  if (schema != nullptr) {
    std::set<std::string> taken;
    // Columns keep the order of the exposed list, and of two equal names the first wins.
    for (const auto& exposed : schema->exposed_attributes_local) {
      if (auto column = exposed_column_spec(exposed, schema, taken)) spec.columns.push_back(std::move(*column));
    }
  }
  return spec;
}

std::string engine_metadata_table_sql() {
  return fixed_table_sql(kEngineMetadataTable, {"metadata_key TEXT PRIMARY KEY", "metadata_value TEXT NOT NULL"});
}

std::vector<std::string> temporary_table_sql() {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kElementColumnCount; ++i) {
    lines.push_back(fmt::format("{} {}", kElementColumnNames[i], kTemporaryDeclarations[i]));
  }
  // The same id may occur under different types, so the key is the pair.
  lines.emplace_back("PRIMARY KEY (element_type, element_id)");
  const std::string quoted = quote_identifier(kTemporaryElementsTable);
  return {fixed_table_sql(kTemporaryElementsTable, lines),
          fmt::format("CREATE INDEX IF NOT EXISTS idx_temp_type ON {}(element_type)", quoted),
          fmt::format("CREATE INDEX IF NOT EXISTS idx_temp_owner_type ON {}(element_owner_id, element_type)", quoted),
          fmt::format("CREATE INDEX IF NOT EXISTS idx_temp_owner_type_topic ON {}(element_owner_id, element_type, "
                      "element_topic)",
                      quoted),
          fmt::format("CREATE INDEX IF NOT EXISTS idx_temp_time ON {}(element_time_start, element_time_end)", quoted)};
}

// A spec with two exposed columns gives 11 statements: the table, six fixed indexes and two for
// each column. The table has to come first because the indexes name it.
std::vector<std::string> type_table_sql(const DurableTableSpec& spec) {
  std::string definitions;
  for (std::size_t i = 0; i < kElementColumnCount; ++i) {
    if (i > 0) definitions += ", ";
    definitions += fmt::format("\"{}\" {}", kElementColumnNames[i], kDurableDeclarations[i]);
  }
  for (const auto& column : spec.columns) {
    definitions += fmt::format(", {} {}", quote_identifier(column.column_name), column.sql_type);
  }
  const std::string quoted = quote_identifier(spec.table_name);
  // Index names share one namespace across the database file. Without the table name in them, a
  // second type's index would count as existing and IF NOT EXISTS would skip it silently.
  const std::string t = sanitize_identifier(spec.table_name);
  std::vector<std::string> statements = {
      fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", quoted, definitions),
      fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_topic ON {}(element_topic)", t, quoted),
      fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_owner ON {}(element_owner_id)", t, quoted),
      fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_owner_topic ON {}(element_owner_id, element_topic)", t, quoted),
      fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_metadata ON {}(element_meta_data)", t, quoted),
      fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_owner_metadata ON {}(element_owner_id, element_meta_data)", t,
                  quoted),
      fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_time ON {}(element_time_start, element_time_end)", t, quoted)};
  for (const auto& column : spec.columns) {
    const std::string c = sanitize_identifier(column.column_name);
    const std::string qc = quote_identifier(column.column_name);
    statements.push_back(fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_{} ON {}({})", t, c, quoted, qc));
    statements.push_back(
        fmt::format("CREATE INDEX IF NOT EXISTS idx_{}_owner_{} ON {}(element_owner_id, {})", t, c, quoted, qc));
  }
  return statements;
}

// Opens no transaction of its own: statements that ran before a failure stay in effect unless the
// caller rolls back.
SqliteStatus run_schema_statements(StoreConnection& connection, const std::vector<std::string>& statements) {
  for (const auto& sql : statements) {
    if (auto ran = connection.run(sql); !ran) return std::unexpected(std::move(ran.error()));
  }
  return {};
}

}  // namespace fellgrove
