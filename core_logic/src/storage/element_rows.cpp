/*
 * Maps elements to SQLite rows and back. For a write, the element's fields become an ordered
 * parameter list, attributes found in its JSON become values for extra typed columns, and an
 * INSERT is built with placeholders in that same order: fixed columns first, then exposed ones.
 * For a read, a statement's columns are first matched by name to fixed positions, and each row is
 * then decoded through that index map. Both directions depend on the order of kElementColumnNames,
 * so a column added or moved there must be changed in the writer and the reader together. Search
 * text is converted to the same SQL kinds that the JSON conversion produces.
 */
#include "storage/element_rows.hpp"

#include <charconv>
#include <cstring>
#include <map>

#include <fmt/format.h>
#include <sqlite3.h>

#include "storage/sql_identifiers.hpp"
#include "support/json_integer.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

// An absent optional becomes SQL NULL, while a present but empty string stays text, so the two
// remain distinct when the row is read back.
SqlValue optional_text(const std::optional<std::string>& v) { return v ? SqlValue(*v) : SqlValue(SqlNull{}); }
SqlValue optional_blob(const std::optional<Bytes>& v) { return v ? SqlValue(*v) : SqlValue(SqlNull{}); }
SqlValue optional_int(const std::optional<std::int64_t>& v) { return v ? SqlValue(*v) : SqlValue(SqlNull{}); }

std::string_view kind_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

}  // namespace

// The push order is the binding order: these values take positions 2 to 13, the same positions
// element_from_row reads. Swapping two of the same kind would raise no error and would store them
// under each other's column.
void append_non_key_params(const Element& e, std::vector<SqlValue>& out) {
  out.push_back(optional_text(e.element_address));
  out.push_back(optional_text(e.element_topic));
  out.push_back(optional_blob(e.element_data_blob));
  out.push_back(optional_text(e.element_key));
  out.push_back(optional_text(e.element_owner_id));
  out.push_back(optional_text(e.element_origin));
  out.push_back(optional_text(e.element_revision));
  out.push_back(optional_text(e.element_meta_data));
  out.push_back(optional_blob(e.element_crdt_data));
  out.push_back(optional_int(e.element_crdt_sync_time));
  out.push_back(optional_int(e.element_time_start));
  out.push_back(optional_int(e.element_time_end));
}

std::vector<SqlValue> element_to_params(const Element& e) {
  std::vector<SqlValue> params;
  // The four extra slots let a caller append a few values, such as those of exposed columns,
  // without a reallocation.
  params.reserve(kElementColumnCount + 4);
  params.emplace_back(e.element_id);
  params.emplace_back(e.element_type);
  append_non_key_params(e, params);
  return params;
}

namespace {

// The member of `object` whose name, ASCII lower-cased, is `key`: the first in ascending byte
// order of names when `first`, else the last (nlohmann objects iterate in that order).
const nlohmann::json* member_ci(const nlohmann::json& object, std::string_view key, bool first,
                                const std::string** name_out = nullptr) {
  const nlohmann::json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key().size() == key.size() && text::ascii_iequals(it.key(), key)) {
      found = &it.value();
      if (name_out != nullptr) *name_out = &it.key();
      if (first) break;
    }
  }
  return found;
}

}  // namespace

// Returns one value per column in the order of `columns`, with NULL for an attribute found
// nowhere, so the result can be appended to element_to_params and line up with the placeholders of
// build_insert_sql.
std::vector<SqlValue> exposed_attribute_values(std::span<const DurableColumnSpec> columns, const Element& element) {
  std::vector<SqlValue> out;
  if (columns.empty()) return out;
  // The meta data is the fallback for attributes the blob lacks: parsed only when one is missing.
  std::optional<nlohmann::json> meta;
  bool meta_read = false;
  auto meta_object = [&]() -> const nlohmann::json* {
    if (!meta_read && element.element_meta_data) {
      auto parsed = json::parse_json(*element.element_meta_data);
      if (parsed && parsed->is_object()) meta = std::move(*parsed);
    }
    // Set even when parsing fails or there is no meta data, so that several missing attributes
    // cost one parse attempt at most.
    meta_read = true;
    return meta ? &*meta : nullptr;
  };
  std::optional<nlohmann::json> envelope;
  const nlohmann::json* attributes = nullptr;  // "it" when it is an object, else the whole envelope
  bool from_it = false;
  if (element.element_data_blob) {
    const auto& blob = *element.element_data_blob;
    auto parsed = json::parse_json(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    if (parsed && parsed->is_object()) {
      envelope = std::move(*parsed);
      auto it = envelope->find("it");
      // Once "it" is an object, other envelope members are no longer searched, apart from the two
      // lifted ones below; a key present only beside "it" goes to the meta data.
      from_it = it != envelope->end() && it->is_object();
      attributes = from_it ? &*it : &*envelope;
    }
  }
  out.reserve(columns.size());
  for (const auto& column : columns) {
    const nlohmann::json* value = nullptr;
    if (attributes != nullptr) {
      // The envelope's "InputSource" and "InputSourceLocked" stand in the attributes under their
      // own names, replacing members of "it" so named; of several names that match the key
      // without regard to case, the last in byte order wins.
      const std::string* name = nullptr;
      value = member_ci(*attributes, column.attribute_key, false, &name);
      if (from_it) {
        for (const char* lifted : {"InputSource", "InputSourceLocked"}) {
          auto member = envelope->find(lifted);
          if (member == envelope->end() || !text::ascii_iequals(lifted, column.attribute_key)) continue;
          // Byte order puts capitals first. For the key "inputsource", a member "inputSource" of
          // "it" sorts after "InputSource" and keeps its value, while "INPUTSOURCE" sorts before
          // it and gives way to the envelope. Equal names also give way, hence `<=`.
          if (value == nullptr || *name <= lifted) {
            value = &*member;
            static const std::string kept[] = {"InputSource", "InputSourceLocked"};
            name = &kept[std::string_view(lifted) == "InputSource" ? 0 : 1];
          }
        }
      }
    }
    // A JSON null in the blob is still a found member: it yields SQL NULL and does not fall back
    // to the meta data. In the meta data the first matching name in byte order wins, not the last.
    if (value == nullptr) {
      if (const nlohmann::json* object = meta_object()) value = member_ci(*object, column.attribute_key, true);
    }
    out.push_back(value == nullptr ? SqlValue(SqlNull{}) : json_to_sql_value(*value));
  }
  return out;
}

SqlValue json_to_sql_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return SqlNull{};
    case nlohmann::json::value_t::boolean: return std::int64_t{value.get<bool>() ? 1 : 0};
    case nlohmann::json::value_t::number_integer: return value.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned:
      // Integers above the signed 64-bit maximum have no SQLite integer form and become doubles,
      // losing precision: 18446744073709551615 is stored as 18446744073709551616.0.
      if (const auto fitting = json_integer<std::int64_t>(value)) return *fitting;
      return static_cast<double>(value.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return value.get<double>();
    case nlohmann::json::value_t::string: return value.get<std::string>();
    // Arrays and objects are kept as their JSON text.
    default: return json::canonical_json(value);
  }
}

// Placeholders are numbered from ?1 without gaps: with 14 fixed columns and two exposed ones they
// run to ?16, the exposed ones being ?15 and ?16. With `replace`, SQLite deletes a row that
// conflicts on a unique key before inserting, so columns not named here do not keep their old
// values.
std::string build_insert_sql(std::string_view table_name, std::span<const DurableColumnSpec> columns, bool replace) {
  std::string names;
  for (std::size_t i = 0; i < kElementColumnCount; ++i) {
    if (i > 0) names += ", ";
    names += quote_identifier(kElementColumnNames[i]);
  }
  for (const auto& column : columns) {
    names += ", ";
    names += quote_identifier(column.column_name);
  }
  std::string placeholders;
  const std::size_t n = kElementColumnCount + columns.size();
  for (std::size_t i = 1; i <= n; ++i) {
    if (i > 1) placeholders += ", ";
    placeholders += fmt::format("?{}", i);
  }
  return fmt::format("{} INTO {} ({}) VALUES ({})", replace ? "INSERT OR REPLACE" : "INSERT",
                     quote_identifier(table_name), names, placeholders);
}

// Text that does not convert in full is returned as given, untrimmed, instead of failing. The type
// name is matched exactly, so anything but "INTEGER" and "REAL" also yields text.
SqlValue typed_search_value(std::string_view value, std::string_view sql_type) {
  const std::string_view trimmed = text::trim(value);
  if (sql_type == "INTEGER") {
    // Matches json_to_sql_value, which stores booleans as 1 and 0.
    if (text::ascii_iequals(trimmed, "true")) return std::int64_t{1};
    if (text::ascii_iequals(trimmed, "false")) return std::int64_t{0};
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
      negative = digits.front() == '-';
      digits.remove_prefix(1);
    }
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (all_digits) {
      std::string signed_text;
      signed_text.reserve(digits.size() + 1);
      // std::from_chars accepts a leading minus but no plus, so " +42 " is parsed as "42". The
      // minus goes back before parsing because -9223372036854775808 fits while its magnitude alone
      // does not. An overflowing number stays text.
      if (negative) signed_text.push_back('-');
      signed_text.append(digits);
      std::int64_t parsed = 0;
      const auto [end, ec] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), parsed);
      if (ec == std::errc() && end == signed_text.data() + signed_text.size()) return parsed;
    }
  } else if (sql_type == "REAL") {
    std::string_view number = trimmed;
    // The plus is dropped only when no second sign follows; otherwise "+-1.5" would be accepted as
    // -1.5.
    if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') number.remove_prefix(1);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (!number.empty() && ec == std::errc() && end == number.data() + number.size()) return parsed;
  }
  return std::string(value);
}

SqliteResult<ElementColumnIndexes> element_column_indexes(sqlite3_stmt* stmt) {
  ElementColumnIndexes indexes;
  // -1 marks a column the statement does not return.
  indexes.index.fill(-1);
  const int count = sqlite3_column_count(stmt);
  for (int c = 0; c < count; ++c) {
    const char* name = sqlite3_column_name(stmt, c);
    if (name == nullptr) continue;
    const std::string_view read(name);
    // The store's statements name the columns in their fixed order: each is looked for at its own
    // place first.
    std::size_t i = static_cast<std::size_t>(c);
    if (i >= kElementColumnCount || kElementColumnNames[i] != read) {
      i = 0;
      while (i < kElementColumnCount && kElementColumnNames[i] != read) ++i;
    }
    // Names outside the fixed set are ignored, and the first of duplicate names wins. A statement
    // returning the first two columns swapped gives index[0] = 1 and index[1] = 0.
    if (i < kElementColumnCount && indexes.index[i] < 0) indexes.index[i] = c;
  }
  // Only the id and the type are mandatory; the other columns may be left out and then read as
  // absent.
  for (std::size_t key = 0; key < 2; ++key) {
    if (indexes.index[key] < 0) {
      return std::unexpected(SqliteFailure{SQLITE_ERROR, fmt::format("Invalid column name: {}", kElementColumnNames[key])});
    }
  }
  return indexes;
}

namespace {

struct RowReader {
  sqlite3_stmt* stmt;
  const ElementColumnIndexes& columns;
  std::string error;

  // Reports the column's place in the statement, not its fixed position, and returns false so that
  // a reader can fail in one step.
  bool wrong(std::size_t i, int type) {
    error = fmt::format("Invalid column type {} at index: {}, name: {}", kind_name(type), columns.index[i],
                        kElementColumnNames[i]);
    return false;
  }
  // The text is fetched before its length, so the byte count refers to the UTF-8 form. Using that
  // count keeps embedded zero bytes.
  std::string text_at(int idx) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, idx));
    const int n = sqlite3_column_bytes(stmt, idx);
    return p != nullptr ? std::string(p, static_cast<std::size_t>(n)) : std::string();
  }
  // Does not test for -1: it relies on element_column_indexes having refused statements without
  // these columns. NULL is an error here.
  bool required_text(std::size_t i, std::string& out) {
    const int idx = columns.index[i];
    const int type = sqlite3_column_type(stmt, idx);
    if (type != SQLITE_TEXT) return wrong(i, type);
    out = text_at(idx);
    return true;
  }
  // A missing column or a NULL leaves `out` untouched, so it must start empty. The type is checked
  // before the value is fetched because SQLite would otherwise convert a number to text silently.
  bool text(std::size_t i, std::optional<std::string>& out) {
    const int idx = columns.index[i];
    if (idx < 0) return true;
    const int type = sqlite3_column_type(stmt, idx);
    if (type == SQLITE_NULL) return true;
    if (type != SQLITE_TEXT) return wrong(i, type);
    out = text_at(idx);
    return true;
  }
  bool blob(std::size_t i, std::optional<Bytes>& out) {
    const int idx = columns.index[i];
    if (idx < 0) return true;
    const int type = sqlite3_column_type(stmt, idx);
    if (type == SQLITE_NULL) return true;
    if (type != SQLITE_BLOB) return wrong(i, type);
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, idx));
    const int n = sqlite3_column_bytes(stmt, idx);
    // SQLite returns a null pointer for a zero-length blob; creating the value first keeps an
    // empty blob distinct from NULL.
    out.emplace();
    if (p != nullptr && n > 0) out->assign(p, p + n);
    return true;
  }
  bool integer(std::size_t i, std::optional<std::int64_t>& out) {
    const int idx = columns.index[i];
    if (idx < 0) return true;
    const int type = sqlite3_column_type(stmt, idx);
    if (type == SQLITE_NULL) return true;
    if (type != SQLITE_INTEGER) return wrong(i, type);
    out = sqlite3_column_int64(stmt, idx);
    return true;
  }
};

}  // namespace

// `stmt` must be positioned on a row, and `columns` must come from the same statement. The chain
// stops at the first column that fails, so the error names that one and the partly filled element
// is dropped.
std::expected<Element, std::string> element_from_row(sqlite3_stmt* stmt, const ElementColumnIndexes& columns) {
  RowReader r{stmt, columns, {}};
  Element e;
  const bool ok = r.required_text(0, e.element_id) && r.required_text(1, e.element_type) &&
                  r.text(2, e.element_address) && r.text(3, e.element_topic) && r.blob(4, e.element_data_blob) &&
                  r.text(5, e.element_key) && r.text(6, e.element_owner_id) && r.text(7, e.element_origin) &&
                  r.text(8, e.element_revision) && r.text(9, e.element_meta_data) && r.blob(10, e.element_crdt_data) &&
                  r.integer(11, e.element_crdt_sync_time) && r.integer(12, e.element_time_start) &&
                  r.integer(13, e.element_time_end);
  if (!ok) return std::unexpected(std::move(r.error));
  return e;
}

}  // namespace fellgrove
