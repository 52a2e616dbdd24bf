#pragma once
// Reading a record straight from a JSON text from outside, without building the JSON value: one
// pass of the engine's fast JSON reader (support/json_event_reader.hpp, which gives nlohmann's
// events) whose events go into the record through the same field tables that the value reader
// walks (keys, presence rules, kinds, lenient texts).
//
// The direct pass settles the usual reply, a JSON object whose known keys each come once with
// values of their declared kinds. Whatever it cannot settle exactly as the value reader would,
// it leaves to that reader, which then reads the text as before: any error (which value the
// value reader names first follows its sorted order of keys, not the text's order), a known key
// given twice (the last one wins there), a record given as an array. So the outcome, the record
// or the error with its text, is the same by either road; only a failure pays for two readings.
// The refusals of a text from outside (`outside_json_refusal`: a NUL byte, nesting, the cost
// budget) hold as for the value: the direct pass settles no text that they refuse (it reads no
// NUL byte, and counts the nesting and the values' cost as it goes, giving up past either), so
// such a text reaches the value reader, which refuses it before reading.
//
// Pure functions of their arguments; safe from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/json_integer.hpp"
#include "support/json_text.hpp"
#include "support/record_codec.hpp"
#include "support/reading_errors.hpp"

namespace fellgrove::records {

// One value event of the text: a scalar, or the start of an array or object (whose content
// follows as further events).
struct TextValue {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, ObjectStart, ArrayStart };
  Kind kind = Kind::Null;
  bool flag = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  std::string* text = nullptr;  // the reader's buffer, which the record may take over

  bool opens() const { return kind == Kind::ObjectStart || kind == Kind::ArrayStart; }
};

// How the direct pass fills a record or a list whose object or array it is inside, without
// knowing its type.
struct RecordFilling {
  // -1 for a key the record does not read; `previous` is the field of the last key it read, or -1.
  int (*field_index)(std::string_view key, int previous);
  bool (*accept_field)(void* record, int index, TextValue& value, TextReading& reading);
  bool (*finish)(void* record, std::uint64_t seen);  // false: a required key is missing
};
struct ListFilling {
  bool (*accept_element)(void* list, TextValue& value, TextReading& reading);
};

// The handler of nlohmann's reader for one direct pass. The record being read is the root; each
// open object or array on the way down is a frame. A false return stops the pass unsettled.
class TextReading {
 public:
  // `cost_limit`: what the values of the text may cost, as `json::DecodedCost` counts it.
  TextReading(void* root, bool (*accept_root)(void*, TextValue&, TextReading&), std::size_t max_depth,
              std::size_t cost_limit);

  // Called by the accept functions when a value opens: the object or array is read into this.
  bool enter_record(void* record, const RecordFilling& filling);
  bool enter_list(void* list, const ListFilling& filling);
  bool skip_container();  // a lenient text's array or object: read and dropped

  // The reader's events (nlohmann's SAX interface).
  bool null();
  bool boolean(bool value);
  bool number_integer(std::int64_t value);
  bool number_unsigned(std::uint64_t value);
  bool number_float(double value, const std::string& text);
  bool string(std::string& value);
  bool start_object(std::size_t elements);
  bool key(std::string& name);
  bool end_object();
  bool start_array(std::size_t elements);
  bool end_array();

 private:
  struct Frame {
    enum class Kind { Root, Record, List, Skip } kind;
    void* target = nullptr;
    const RecordFilling* record = nullptr;
    const ListFilling* list = nullptr;
    bool (*accept_root)(void*, TextValue&, TextReading&) = nullptr;
    std::uint64_t seen = 0;
    int pending = -1;           // a record's field whose value comes next; -1: one to skip
    int last_field = -1;        // the record's field of the last key it read
    std::size_t skip_depth = 0;  // open arrays and objects inside a skipped value
  };

  bool value(TextValue& value);
  bool open(TextValue::Kind kind);
  bool close();

  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  json::DecodedCost cost_;
};

// Runs one direct pass over `text` into `root`; true when it settled the whole text.
bool read_text_directly(std::string_view text, std::size_t max_depth, void* root,
                        bool (*accept_root)(void*, TextValue&, TextReading&));

template <class T>
bool accept_value(T& out, TextValue& value, TextReading& reading);

namespace detail {

// Where each field's key stands among the record's sorted keys.
template <class R>
constexpr auto sorted_positions() {
  constexpr auto& keys = kSortedKeys<R>;
  std::array<std::size_t, keys.size()> positions{};
  for (std::size_t i = 0; i < keys.size(); ++i) positions[keys[i].index] = i;
  return positions;
}

template <class R>
inline constexpr auto kSortedPositions = sorted_positions<R>();

// Whether a key read from the text is the field's: a short loop, cheaper for keys than a call to
// memcmp.
constexpr bool same_key(std::string_view field_key, std::string_view key) {
  if (field_key.size() != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (field_key[i] != key[i]) return false;
  }
  return true;
}

template <class R>
int field_index_of(std::string_view key, int previous) {
  constexpr auto& fields = SchemaOf<R>::fields;
  constexpr auto& keys = kSortedKeys<R>;
  // Replies mostly give their keys in the declared order or in sorted order: the key after the
  // last one read, in either order, is tried before the search.
  const std::size_t declared_next = static_cast<std::size_t>(previous + 1);
  if (declared_next < fields.size() && same_key(fields[declared_next].key, key)) return static_cast<int>(declared_next);
  const std::size_t sorted_next = previous < 0 ? 0 : kSortedPositions<R>[static_cast<std::size_t>(previous)] + 1;
  if (sorted_next < keys.size() && same_key(keys[sorted_next].key, key)) {
    return static_cast<int>(keys[sorted_next].index);
  }
  std::size_t low = 0, high = keys.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (keys[mid].key < key) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < keys.size() && keys[low].key == key ? static_cast<int>(keys[low].index) : -1;
}

template <class R>
bool accept_record_field(void* record, int index, TextValue& value, TextReading& reading) {
  return SchemaOf<R>::fields[static_cast<std::size_t>(index)].accept(*static_cast<R*>(record), value, reading);
}

template <class R>
bool finish_record(void* record, std::uint64_t seen) {
  constexpr auto& fields = SchemaOf<R>::fields;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen & (std::uint64_t{1} << i)) continue;
    if (fields[i].presence == Presence::Required) return false;
    if (fields[i].fill_default != nullptr) fields[i].fill_default(*static_cast<R*>(record));
  }
  return true;
}

template <class R>
inline constexpr RecordFilling kRecordFilling{&field_index_of<R>, &accept_record_field<R>, &finish_record<R>};

template <class T>
bool accept_list_element(void* list, TextValue& value, TextReading& reading) {
  auto& elements = *static_cast<std::vector<T>*>(list);
  return accept_value(elements.emplace_back(), value, reading);
}

template <class T>
inline constexpr ListFilling kListFilling{&accept_list_element<T>};

// The integer of an integer event in [min, max] of T, by the same rule as the value reader.
template <class T>
bool accept_integer(T& out, const TextValue& value) {
  std::optional<T> fitting;
  if (value.kind == TextValue::Kind::Unsigned) {
    fitting = json_integer<T>(nlohmann::json(value.unsigned_integer));
  } else if (value.kind == TextValue::Kind::Integer) {
    fitting = json_integer<T>(nlohmann::json(value.integer));
  }
  if (!fitting) return false;
  out = *fitting;
  return true;
}

template <class T>
bool accept_root(void* root, TextValue& value, TextReading& reading) {
  return accept_value(*static_cast<T*>(root), value, reading);
}

template <auto Member>
bool accept_member(OwnerOf<Member>& record, TextValue& value, TextReading& reading) {
  return accept_value(record.*Member, value, reading);
}

template <auto Member>
bool accept_member_leniently(OwnerOf<Member>& record, TextValue& value, TextReading& reading) {
  auto& text = record.*Member;
  if (value.kind == TextValue::Kind::String) {
    text = std::move(*value.text);
    return true;
  }
  text.clear();
  return !value.opens() || reading.skip_container();
}

}  // namespace detail

template <class T>
bool accept_value(T& out, TextValue& value, TextReading& reading) {
  using Kind = TextValue::Kind;
  if constexpr (std::same_as<T, std::string>) {
    if (value.kind != Kind::String) return false;
    out = std::move(*value.text);
    return true;
  } else if constexpr (std::same_as<T, std::int64_t> || std::same_as<T, std::uint32_t>) {
    return detail::accept_integer(out, value);
  } else if constexpr (std::same_as<T, bool>) {
    if (value.kind != Kind::Boolean) return false;
    out = value.flag;
    return true;
  } else if constexpr (detail::IsVector<T>::value) {
    if (value.kind != Kind::ArrayStart) return false;
    out.clear();
    return reading.enter_list(&out, detail::kListFilling<typename T::value_type>);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value.kind == Kind::Null) {
      out.reset();
      return true;
    }
    return accept_value(out.emplace(), value, reading);
  } else if constexpr (ReadableRecord<T>) {
    // A record given as an array is left to the value reader.
    if (value.kind != Kind::ObjectStart) return false;
    return reading.enter_record(&out, detail::kRecordFilling<T>);
  } else {
    static_assert(detail::kUnsupported<T>, "no reader for this member type");
    return false;
  }
}

// A record read by the direct pass alone: none when the pass could not settle the text (the
// value reader then has the last word). For tests and for `read_record_text`.
template <ReadableRecord R>
std::optional<R> read_record_text_directly(std::string_view text, std::size_t max_depth = json::kOutsideJsonMaxDepth) {
  R record{};
  if (!read_text_directly(text, max_depth, &record, &detail::accept_root<R>)) return std::nullopt;
  return record;
}

// What reading a record from a JSON text gives.
template <class R>
using RecordReading = std::expected<R, ReadingError>;

// Reads a whole JSON text from outside into R. The outer error is that of a text that is not
// JSON (as `parse_outside_json` gives it); the inner one that of a JSON value that does not fit
// the record (as `read_record_value` gives it).
template <ReadableRecord R>
std::expected<RecordReading<R>, std::string> read_record_text(std::string_view text,
                                                              std::size_t max_depth = json::kOutsideJsonMaxDepth) {
  if (auto direct = read_record_text_directly<R>(text, max_depth)) return RecordReading<R>(std::move(*direct));
  auto value = json::parse_outside_json(text, max_depth);
  if (!value) return std::unexpected(std::move(value.error()));
  return read_record_value<R>(std::move(*value));
}

}  // namespace fellgrove::records
