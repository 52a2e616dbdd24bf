#pragma once
// The generic reader and writer of records with a fixed JSON form: partner replies and command
// replies, mediation catalogues and stored blobs. A record type declares its JSON form once, in
// a schema: its name, whether it is read and/or written, and its fields in declared order, each
// with its one key, its presence rule and its kind (taken from the member's C++ type; lenient
// texts are marked). Reading and both writers walk that table, so key texts and order cannot
// drift apart.
//
// A namespace that declares records gives them a schema template and one hook through which the
// codec finds it (by argument-dependent lookup on the record's type):
//
//   template <class R> struct RecordSchema;  // specialised once per record type
//   template <class R> RecordSchema<R> record_schema(std::type_identity<R>);
//
//   template <> struct RecordSchema<Pair> {
//     static constexpr std::string_view name = "Pair";
//     static constexpr bool readable = true, writable = true;
//     static constexpr std::array fields{required<&Pair::id>("id"), defaulted<&Pair::n>("n")};
//   };
//
// Member kinds: std::string (text, "a string"), std::int64_t ("i64"), std::uint32_t ("u32"),
// bool ("a boolean"), std::vector<X> ("a sequence"), std::optional<X> (null gives none), another
// record ("struct Name"); std::uint64_t is written only. A record reads from a JSON object
// (entries visited in ascending byte order of their keys, unknown keys dropped unread, the first
// bad value ends the reading, then missing required keys are named in declared order) or from a
// JSON array of its values in declared order (a short array may leave off only trailing
// defaulted fields; "invalid length" names the position of the first missing one). Absent
// defaulted fields keep the value that the record's default constructor gives them, unless the
// field names a function that makes its default.
//
// A record is also read straight from a JSON text, without the JSON value in between, by the
// same tables (`read_record_text`, support/record_text_reading.hpp), with the same outcome.
//
// Two writers: the record text (compact, members in declared order) and the JSON value (an
// nlohmann object, so its members sit in ascending byte order of key at every depth).
//
// Everything here is a pure function of its arguments; safe from any thread.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/json_append.hpp"
#include "support/json_integer.hpp"
#include "support/json_text.hpp"
#include "support/member_pointer.hpp"
#include "support/reading_errors.hpp"

namespace fellgrove::records {

// The flags of a record that is only written (a command's reply): its schema may derive from
// this instead of stating them.
struct WrittenOnly {
  static constexpr bool readable = false;
  static constexpr bool writable = true;
};

// The schema of R, found through the `record_schema` hook of R's namespace.
template <class R>
using SchemaOf = decltype(record_schema(std::type_identity<R>{}));

template <class R>
concept Record = requires {
  { SchemaOf<R>::name } -> std::convertible_to<std::string_view>;
  SchemaOf<R>::fields;
};

template <class R>
concept ReadableRecord = Record<R> && SchemaOf<R>::readable;
template <class R>
concept WritableRecord = Record<R> && SchemaOf<R>::writable;

// The state of one reading: how deep it is, and the error once one was met. The error names no
// place: the texts are those of the records' readers, which carry no location.
struct ReadContext {
  std::size_t depth = 0;
  ReadingError error;

  bool fail(ReadingError e) {
    error = std::move(e);
    return false;
  }
};

// A reading of a record straight from its JSON text, and one value it meets there
// (record_text_reading.hpp).
class TextReading;
struct TextValue;

// What an absent field gives.
enum class Presence {
  Required,   // a missing key and a short array both fail
  Defaulted,  // a missing key and a short array both give the default
  Optional,   // a missing key gives the default (none), but an array must hold the element
};

template <class R>
struct FieldSpec {
  std::string_view key;
  Presence presence;
  bool (*read)(R& record, nlohmann::json& value, ReadContext& ctx);
  void (*write)(const R& record, std::string& out);
  nlohmann::json (*to_value)(const R& record);
  void (*fill_default)(R& record);  // nullptr: keep the default-constructed value
  bool readable = true;             // false for the fields of records that are only written
  std::size_t (*text_size)(const R& record) = nullptr;  // the written value's size without escapes
  bool (*accept)(R& record, TextValue& value, TextReading& reading) = nullptr;  // reading from the text
};

namespace detail {

using member_pointer::OwnerOf;
using member_pointer::ValueOf;

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class>
inline constexpr bool kUnsupported = false;

}  // namespace detail

// ---- reading ----------------------------------------------------------------------------

std::string read_lenient_text(nlohmann::json value);

template <class T>
bool read_value(T& out, nlohmann::json& value, ReadContext& ctx);

// "struct Name with N elements" (" element" for a record of one field).
template <class R>
std::string array_form_text() {
  constexpr std::size_t count = SchemaOf<R>::fields.size();
  return "struct " + std::string(SchemaOf<R>::name) + " with " + std::to_string(count) +
         (count == 1 ? " element" : " elements");
}

namespace detail {

struct KeyIndex {
  std::string_view key;
  std::size_t index;
};

// The record's keys in ascending byte order, so an object's sorted entries are matched in one
// merge walk.
template <class R>
constexpr auto sorted_keys() {
  constexpr auto& fields = SchemaOf<R>::fields;
  std::array<KeyIndex, fields.size()> keys{};
  for (std::size_t i = 0; i < fields.size(); ++i) keys[i] = {fields[i].key, i};
  std::sort(keys.begin(), keys.end(), [](const KeyIndex& a, const KeyIndex& b) { return a.key < b.key; });
  return keys;
}

template <class R>
inline constexpr auto kSortedKeys = sorted_keys<R>();

template <class R>
bool read_object_form(R& record, nlohmann::json::object_t& object, ReadContext& ctx) {
  constexpr auto& fields = SchemaOf<R>::fields;
  constexpr auto& keys = kSortedKeys<R>;
  static_assert(fields.size() <= 64, "a record has at most 64 fields");
  std::uint64_t seen = 0;
  std::size_t k = 0;
  for (auto& [key, value] : object) {
    const std::string_view entry_key(key);
    while (k < keys.size() && keys[k].key < entry_key) ++k;
    if (k == keys.size()) break;  // every later entry sorts after the last record key
    if (keys[k].key != entry_key) continue;
    const std::size_t index = keys[k].index;
    if (!fields[index].read(record, value, ctx)) return false;
    seen |= std::uint64_t{1} << index;
    ++k;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen & (std::uint64_t{1} << i)) continue;
    if (fields[i].presence == Presence::Required) return ctx.fail(missing_field(fields[i].key));
    if (fields[i].fill_default != nullptr) fields[i].fill_default(record);
  }
  return true;
}

template <class R>
bool read_array_form(R& record, nlohmann::json::array_t& array, ReadContext& ctx) {
  constexpr auto& fields = SchemaOf<R>::fields;
  const std::size_t given = std::min(array.size(), fields.size());
  for (std::size_t i = 0; i < given; ++i) {
    if (!fields[i].read(record, array[i], ctx)) return false;
  }
  for (std::size_t i = given; i < fields.size(); ++i) {
    if (fields[i].presence != Presence::Defaulted) return ctx.fail(invalid_length(i, array_form_text<R>()));
    if (fields[i].fill_default != nullptr) fields[i].fill_default(record);
  }
  if (array.size() > fields.size()) return ctx.fail(extra_elements(array.size()));
  return true;
}

// Entering an array or object: refuses to go deeper than any parsed text can be.
struct DepthGuard {
  ReadContext& ctx;
  explicit DepthGuard(ReadContext& c) : ctx(c) { ++ctx.depth; }
  ~DepthGuard() { --ctx.depth; }
  bool too_deep() const { return ctx.depth > json::kOutsideJsonMaxDepth; }
};

template <class R>
constexpr bool every_field_reads() {
  for (const auto& field : SchemaOf<R>::fields) {
    if (!field.readable) return false;
  }
  return true;
}

template <class R>
bool read_record(R& record, nlohmann::json& value, ReadContext& ctx) {
  static_assert(every_field_reads<R>(), "a readable record declares no written-only field");
  if (value.is_object()) {
    DepthGuard guard(ctx);
    if (guard.too_deep()) return ctx.fail(nesting_too_deep());
    return read_object_form(record, *value.get_ptr<nlohmann::json::object_t*>(), ctx);
  }
  if (value.is_array()) {
    DepthGuard guard(ctx);
    if (guard.too_deep()) return ctx.fail(nesting_too_deep());
    return read_array_form(record, *value.get_ptr<nlohmann::json::array_t*>(), ctx);
  }
  return ctx.fail(invalid_type(value, "struct " + std::string(SchemaOf<R>::name)));
}

template <class T>
bool read_list(std::vector<T>& out, nlohmann::json& value, ReadContext& ctx) {
  if (!value.is_array()) return ctx.fail(invalid_type(value, "a sequence"));
  DepthGuard guard(ctx);
  if (guard.too_deep()) return ctx.fail(nesting_too_deep());
  auto& array = *value.get_ptr<nlohmann::json::array_t*>();
  out.clear();
  out.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (!read_value(out.emplace_back(), array[i], ctx)) return false;
  }
  return true;
}

// An integer of the JSON value in [min, max] of T, by the exact number type (nlohmann counts
// unsigned numbers as integers too); an integer outside is an invalid value, anything else
// (a float, 2.0 included) an invalid type.
template <class T>
bool read_integer(T& out, const nlohmann::json& value, std::string_view type_name, ReadContext& ctx) {
  if (!value.is_number_integer()) return ctx.fail(invalid_type(value, type_name));
  const auto fitting = json_integer<T>(value);
  if (!fitting) return ctx.fail(invalid_value(value, type_name));
  out = *fitting;
  return true;
}

}  // namespace detail

template <class T>
bool read_value(T& out, nlohmann::json& value, ReadContext& ctx) {
  if constexpr (std::same_as<T, std::string>) {
    auto* text = value.get_ptr<std::string*>();
    if (text == nullptr) return ctx.fail(invalid_type(value, "a string"));
    out = std::move(*text);
    return true;
  } else if constexpr (std::same_as<T, std::int64_t>) {
    return detail::read_integer(out, value, "i64", ctx);
  } else if constexpr (std::same_as<T, std::uint32_t>) {
    return detail::read_integer(out, value, "u32", ctx);
  } else if constexpr (std::same_as<T, bool>) {
    const auto* flag = value.get_ptr<const nlohmann::json::boolean_t*>();
    if (flag == nullptr) return ctx.fail(invalid_type(value, "a boolean"));
    out = *flag;
    return true;
  } else if constexpr (detail::IsVector<T>::value) {
    return detail::read_list(out, value, ctx);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value.is_null()) {
      out.reset();
      return true;
    }
    return read_value(out.emplace(), value, ctx);
  } else if constexpr (ReadableRecord<T>) {
    return detail::read_record(out, value, ctx);
  } else {
    static_assert(detail::kUnsupported<T>, "no reader for this member type");
    return false;
  }
}

// Reads a whole record (or a nested one) from a JSON value, taking the value over.
template <ReadableRecord R>
std::expected<R, ReadingError> read_record_value(nlohmann::json value) {
  R record{};
  ReadContext ctx;
  if (!detail::read_record(record, value, ctx)) return std::unexpected(std::move(ctx.error));
  return record;
}

// One list field's reader: a JSON array whose elements are read in order as T; anything else
// fails with "a sequence".
template <class T>
std::expected<std::vector<T>, ReadingError> read_list_value(nlohmann::json value) {
  std::vector<T> list;
  ReadContext ctx;
  if (!detail::read_list(list, value, ctx)) return std::unexpected(std::move(ctx.error));
  return list;
}

// ---- writing ----------------------------------------------------------------------------

template <class T>
void write_value(std::string& out, const T& value);

template <class T>
nlohmann::json to_json_value(const T& value);

// The size of the text that write_value gives, less what escapes and repaired UTF-8 add: what
// the record writer reserves, so a large reply is written into one buffer instead of one that
// doubles through fresh pages.
template <class T>
std::size_t text_size(const T& value);
// The capacity that the record writer reserves for a text of about `size` bytes.
std::size_t record_text_capacity(std::size_t size);

namespace detail {

// The text before each field's value, `{"key":` for the first and `,"key":` for the others, all
// in one array (keys are plain ASCII letters), so a field's key is written in one piece.
template <class R>
struct FieldPrefixes {
  static constexpr std::size_t kCount = SchemaOf<R>::fields.size();
  static constexpr std::size_t kBytes = [] {
    std::size_t bytes = 0;
    for (const auto& field : SchemaOf<R>::fields) bytes += field.key.size() + 4;
    return bytes;
  }();
  std::array<char, kBytes> text{};
  std::array<std::size_t, kCount + 1> starts{};

  constexpr FieldPrefixes() {
    std::size_t at = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      starts[i] = at;
      text[at++] = i == 0 ? '{' : ',';
      text[at++] = '"';
      for (char c : SchemaOf<R>::fields[i].key) text[at++] = c;
      text[at++] = '"';
      text[at++] = ':';
    }
    starts[kCount] = at;
  }
  std::string_view of(std::size_t i) const { return {text.data() + starts[i], starts[i + 1] - starts[i]}; }
};

template <class R>
inline constexpr FieldPrefixes<R> kFieldPrefixes{};

template <class R>
void write_record(std::string& out, const R& record) {
  constexpr auto& fields = SchemaOf<R>::fields;
  if constexpr (fields.size() == 0) {
    out += "{}";
  } else {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out += kFieldPrefixes<R>.of(i);
      fields[i].write(record, out);
    }
    out += '}';
  }
}

template <class R>
nlohmann::json record_value(const R& record) {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& field : SchemaOf<R>::fields) object[std::string(field.key)] = field.to_value(record);
  return object;
}

}  // namespace detail

template <class T>
void write_value(std::string& out, const T& value) {
  if constexpr (std::same_as<T, std::string>) {
    json::append_json_string(out, value);
  } else if constexpr (std::same_as<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::same_as<T, std::int64_t>) {
    json::append_json_integer(out, value);
  } else if constexpr (std::same_as<T, std::uint64_t> || std::same_as<T, std::uint32_t>) {
    json::append_json_unsigned(out, value);
  } else if constexpr (detail::IsVector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ',';
      first = false;
      write_value(out, element);
    }
    out += ']';
  } else if constexpr (detail::IsOptional<T>::value) {
    if (value.has_value()) {
      write_value(out, *value);
    } else {
      out += "null";
    }
  } else if constexpr (WritableRecord<T>) {
    detail::write_record(out, value);
  } else {
    static_assert(detail::kUnsupported<T>, "no writer for this member type");
  }
}

template <class T>
std::size_t text_size(const T& value) {
  if constexpr (std::same_as<T, std::string>) {
    return value.size() + 2;
  } else if constexpr (std::same_as<T, bool>) {
    return 5;
  } else if constexpr (std::same_as<T, std::int64_t> || std::same_as<T, std::uint64_t> ||
                       std::same_as<T, std::uint32_t>) {
    return 20;
  } else if constexpr (detail::IsVector<T>::value) {
    std::size_t size = 2 + value.size();
    for (const auto& element : value) size += text_size(element);
    return size;
  } else if constexpr (detail::IsOptional<T>::value) {
    return value.has_value() ? text_size(*value) : 4;
  } else if constexpr (WritableRecord<T>) {
    std::size_t size = 2;
    for (const auto& field : SchemaOf<T>::fields) size += field.key.size() + 4 + field.text_size(value);
    return size;
  } else {
    static_assert(detail::kUnsupported<T>, "no writer for this member type");
    return 0;
  }
}

template <class T>
nlohmann::json to_json_value(const T& value) {
  if constexpr (std::same_as<T, std::string> || std::same_as<T, bool> || std::same_as<T, std::int64_t> ||
                std::same_as<T, std::uint64_t> || std::same_as<T, std::uint32_t>) {
    return nlohmann::json(value);
  } else if constexpr (detail::IsVector<T>::value) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& element : value) array.push_back(to_json_value(element));
    return array;
  } else if constexpr (detail::IsOptional<T>::value) {
    return value.has_value() ? to_json_value(*value) : nlohmann::json(nullptr);
  } else if constexpr (WritableRecord<T>) {
    return detail::record_value(value);
  } else {
    static_assert(detail::kUnsupported<T>, "no writer for this member type");
    return {};
  }
}

// A record, a list of records or an optional record as one compact JSON text, members in
// declared order. Takes the value over and releases it once written. Writing cannot fail.
template <class T>
std::string to_record_text(T value) {
  std::string out;
  out.reserve(record_text_capacity(text_size(value)));
  write_value(out, value);
  return out;
}

// ---- field declarations -----------------------------------------------------------------

namespace detail {

template <auto Member>
bool read_member(OwnerOf<Member>& record, nlohmann::json& value, ReadContext& ctx) {
  return read_value(record.*Member, value, ctx);
}

template <auto Member>
bool read_member_leniently(OwnerOf<Member>& record, nlohmann::json& value, ReadContext&) {
  record.*Member = read_lenient_text(std::move(value));
  return true;
}

// The writers of a record that is only read are never called; they do nothing, so such a record
// may hold members that have no writer. The test runs where the field table is complete.
template <auto Member>
void write_member(const OwnerOf<Member>& record, std::string& out) {
  if constexpr (WritableRecord<OwnerOf<Member>>) write_value(out, record.*Member);
}

template <auto Member>
std::size_t member_text_size(const OwnerOf<Member>& record) {
  if constexpr (WritableRecord<OwnerOf<Member>>) {
    return text_size(record.*Member);
  } else {
    return 0;
  }
}

template <auto Member>
nlohmann::json member_value(const OwnerOf<Member>& record) {
  if constexpr (WritableRecord<OwnerOf<Member>>) {
    return to_json_value(record.*Member);
  } else {
    return nullptr;
  }
}

template <auto Member, auto MakeDefault>
void fill_member_default(OwnerOf<Member>& record) {
  record.*Member = MakeDefault();
}

template <auto Member>
bool accept_member(OwnerOf<Member>& record, TextValue& value, TextReading& reading);
template <auto Member>
bool accept_member_leniently(OwnerOf<Member>& record, TextValue& value, TextReading& reading);

template <auto Member>
constexpr FieldSpec<OwnerOf<Member>> field(std::string_view key, Presence presence) {
  return {key,  presence, &read_member<Member>,      &write_member<Member>, &member_value<Member>, nullptr, true,
          &member_text_size<Member>, &accept_member<Member>};
}

}  // namespace detail

// A field whose key must be present (and whose element an array must hold).
template <auto Member>
constexpr FieldSpec<detail::OwnerOf<Member>> required(std::string_view key) {
  return detail::field<Member>(key, Presence::Required);
}

// A field whose absent key, or missing trailing array element, leaves the default-constructed
// value (empty text, 0, false, empty list, none).
template <auto Member>
constexpr FieldSpec<detail::OwnerOf<Member>> defaulted(std::string_view key) {
  return detail::field<Member>(key, Presence::Defaulted);
}

// A field whose absent key takes the value that `MakeDefault()` returns, called once per read.
template <auto Member, auto MakeDefault>
constexpr FieldSpec<detail::OwnerOf<Member>> defaulted_by(std::string_view key) {
  auto spec = detail::field<Member>(key, Presence::Defaulted);
  spec.fill_default = &detail::fill_member_default<Member, MakeDefault>;
  return spec;
}

// A field whose absent key leaves the default-constructed value (none, for an optional member),
// while a record given as an array must hold its element (null for none).
template <auto Member>
constexpr FieldSpec<detail::OwnerOf<Member>> optional_field(std::string_view key) {
  return detail::field<Member>(key, Presence::Optional);
}

// A text that takes any JSON value: a string gives its text, everything else an empty text.
// Absent, it is an empty text.
template <auto Member>
  requires std::same_as<detail::ValueOf<Member>, std::string>
constexpr FieldSpec<detail::OwnerOf<Member>> lenient(std::string_view key) {
  auto spec = detail::field<Member>(key, Presence::Defaulted);
  spec.read = &detail::read_member_leniently<Member>;
  spec.accept = &detail::accept_member_leniently<Member>;
  return spec;
}

// A field of a record that is only written: its key and its value.
template <auto Member>
constexpr FieldSpec<detail::OwnerOf<Member>> written(std::string_view key) {
  return {key,    Presence::Defaulted, nullptr, &detail::write_member<Member>, &detail::member_value<Member>,
          nullptr, false,  &detail::member_text_size<Member>};
}

}  // namespace fellgrove::records

// The reading from text walks the same field tables.
#include "support/record_text_reading.hpp"
