#pragma once
// The engine's one record. Every stored thing (users, sessions, settings, book sections,
// journey mirrors, endpoint records, templates) is an `Element`: fourteen fields in store order,
// the same order as the columns of every element table. An absent optional field and an empty
// text are different values (NULL against ''). An element owns all its texts and bytes; copies
// are deep. Plain value type: no locking of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fellgrove {

using Bytes = std::vector<std::uint8_t>;

struct Element {
  std::string element_id;
  std::string element_type;
  std::optional<std::string> element_address;
  std::optional<std::string> element_topic;
  std::optional<Bytes> element_data_blob;  // the attribute envelope's UTF-8 text, or its sealed form
  std::optional<std::string> element_key;
  std::optional<std::string> element_owner_id;
  std::optional<std::string> element_origin;
  std::optional<std::string> element_revision;
  std::optional<std::string> element_meta_data;  // a JSON object text
  std::optional<Bytes> element_crdt_data;
  std::optional<std::int64_t> element_crdt_sync_time;
  std::optional<std::int64_t> element_time_start;
  std::optional<std::int64_t> element_time_end;

  friend bool operator==(const Element&, const Element&) = default;
};

}  // namespace fellgrove
