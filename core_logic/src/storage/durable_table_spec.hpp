#pragma once
// The description of an element type's own table: its name and its exposed attribute columns.
// Derived from the type registry; plain values.

#include <string>
#include <vector>

namespace fellgrove {

struct DurableColumnSpec {
  std::string attribute_key;  // the exposed attribute's name, trimmed, ASCII lower-cased
  std::string column_name;    // "attr_" + sanitised name
  std::string sql_type;       // "INTEGER", "REAL" or "TEXT"

  friend bool operator==(const DurableColumnSpec&, const DurableColumnSpec&) = default;
};

struct DurableTableSpec {
  std::string table_name;
  std::vector<DurableColumnSpec> columns;

  friend bool operator==(const DurableTableSpec&, const DurableTableSpec&) = default;
};

}  // namespace fellgrove
