#pragma once
// An element as a row and back: its fourteen column values, the values of a type's exposed
// attribute columns, the text of an insert, the value a meta search compares with a typed column,
// and the reading of a result row. Pure functions, except `element_from_row`, which reads the
// current row of a statement that its caller steps.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "storage/sql_value.hpp"
#include "storage/store_schema.hpp"

namespace fellgrove {

// The fourteen values in column order: absent fields Null, the byte fields Blob (an empty list
// stays an empty Blob), the times Integer.
std::vector<SqlValue> element_to_params(const Element& element);

// The twelve non-key values (columns 3 to 14), appended to `out`.
void append_non_key_params(const Element& element, std::vector<SqlValue>& out);

// One value per column: the element's envelope attributes, else its meta data members, matched
// by lower-case name; Null when neither has the key.
std::vector<SqlValue> exposed_attribute_values(std::span<const DurableColumnSpec> columns, const Element& element);

SqlValue json_to_sql_value(const nlohmann::json& value);

// "INSERT [OR REPLACE] INTO <table> (<14 + n quoted columns>) VALUES (?1, ..., ?N)".
std::string build_insert_sql(std::string_view table_name, std::span<const DurableColumnSpec> columns, bool replace);

// The value a meta search binds for a typed column: for INTEGER "true"/"false" or a decimal
// integer, for REAL a floating-point number, each after trimming; otherwise the text unchanged.
SqlValue typed_search_value(std::string_view value, std::string_view sql_type);

// Where the fourteen element columns sit in a statement's result, found by name: -1 for a column
// that the statement does not read (the key columns, element_id and element_type, it must).
struct ElementColumnIndexes {
  std::array<int, kElementColumnCount> index{};
};
SqliteResult<ElementColumnIndexes> element_column_indexes(sqlite3_stmt* stmt);

// The current row as an Element, the fields of columns not read absent; a column of the wrong
// kind fails with a reading error.
std::expected<Element, std::string> element_from_row(sqlite3_stmt* stmt, const ElementColumnIndexes& columns);

}  // namespace fellgrove
