#pragma once
// Reading typed records out of one YAML text, with one set of rules for every definition record
// of the engine (API endpoint definitions, mediation editions and templates):
//
// - One document per text; a text without one (empty, or comments only) reads as an empty
//   mapping, or fails with "EOF while parsing a value" where the caller asks so.
// - Value kinds: text (any scalar, taken as written: the plain 12 is "12", ~ is "~"), unsigned
//   32-bit integer ("u32": plain decimal, 0x / 0o / 0b forms, one optional "+", no leading
//   zeros; a negative number is of the wrong kind, one above 4294967295 a wrong value),
//   boolean (plain true/True/TRUE/false/False/FALSE only), a word from a fixed set (exact, any
//   quoting), lists (a sequence; an empty value is the empty list), records (a mapping; an
//   empty value is a mapping without keys) and optional kinds (absent when the key is missing,
//   its value is empty, or an unquoted ~, null, Null or NULL).
// - Record keys are scalars matched exactly; undefined keys are skipped with their whole value;
//   a defined key given twice is a duplicate; of the missing required keys the first in declared
//   order is reported.
// - Aliases read as their anchored node would in their place. Collections nest at most 128
//   levels (values of skipped keys included), and at most 100 alias references per parsing
//   event of the document are followed.
// - The first failure ends the reading with one error: the problem, the path of keys and list
//   positions from the root, and the line and column.
//
// Tags are not interpreted: a tagged scalar reads like the same scalar untagged.
//
// Each reading has its own state; any number of texts may be read at once on any threads. The
// values handed to callbacks borrow the parsed tree and their parent; they live only for the
// duration of the callback.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/yaml_node.hpp"

namespace fellgrove::yaml {

inline constexpr std::size_t kMaxRecordNesting = 128;
inline constexpr std::size_t kAliasReplayFactor = 100;

struct RecordReadError {
  std::string problem;  // e.g. "missing field `name`"
  std::string path;     // e.g. "inputs[2].location"; empty at the root
  YamlMark mark;

  // "<path>: <problem> at line <line> column <column>" (no path part at the root).
  std::string text() const;
};

template <class T>
using ReadResult = std::expected<T, RecordReadError>;
using ReadStatus = std::expected<void, RecordReadError>;

// One key of a record. Optional and defaulted keys are both `required = false`: the caller's
// record starts out with the absent values and defaults.
struct RecordKey {
  std::string_view name;
  bool required = false;
};

// A record type as the reader sees it: its name for type errors ("struct " + name) and its keys
// in declared order.
struct RecordShape {
  std::string_view type_name;
  std::span<const RecordKey> keys;
};

// The position of `key` among the shape's keys in declared order (whole text, case-sensitive),
// or none for a key that the record skips.
std::optional<std::size_t> key_position(const RecordShape& shape, std::string_view key);

class RecordReading;

// One node of the document at its place in the record tree.
class YamlValue {
 public:
  YamlValue(RecordReading& reading, const YamlNode& node, const YamlValue* parent, std::string_view key,
            std::size_t index, bool is_item, std::size_t depth);
  YamlValue(const YamlValue&) = delete;
  YamlValue& operator=(const YamlValue&) = delete;

  ReadResult<std::string> text() const;
  ReadResult<std::uint32_t> u32() const;
  ReadResult<bool> boolean() const;
  // The position of the value's text among `words`.
  ReadResult<std::size_t> word(std::span<const std::string_view> words) const;

  // For optional kinds: the value is empty or an unquoted null word.
  bool is_absent() const;

  // Each item of a sequence in order; an empty value has none.
  template <class F>
    requires std::invocable<F&, const YamlValue&>
  ReadStatus list(F&& read_item) const;

  // The mapping's entries by `shape`: `read_field(key_index, value)` for each defined key, once.
  template <class F>
    requires std::invocable<F&, std::size_t, const YamlValue&>
  ReadStatus record(const RecordShape& shape, F&& read_field) const;

  // Walks the value whole, as a skipped key's value is, applying the nesting and alias limits.
  ReadStatus skip() const;

  // An error at this value, with its path and position.
  RecordReadError error(std::string problem) const;

  const YamlNode& node() const { return *node_; }

 private:
  struct ItemVisitor {
    void* target;
    ReadStatus (*call)(void* target, const YamlValue& item);
  };
  struct FieldVisitor {
    void* target;
    ReadStatus (*call)(void* target, std::size_t key_index, const YamlValue& value);
  };
  ReadStatus visit_items(ItemVisitor visitor) const;
  ReadStatus visit_fields(const RecordShape& shape, FieldVisitor visitor) const;
  RecordReadError type_error(std::string_view expected) const;
  void append_path(std::string& out) const;

  RecordReading* reading_;
  const YamlNode* place_;  // the node as written here (an alias stays an alias)
  const YamlNode* node_;   // what it reads as
  const YamlValue* parent_;
  std::string_view key_;
  std::size_t index_;
  bool is_item_;
  std::size_t depth_;  // collections enclosing this value
};

// What a text without a document reads as.
enum class EmptyText { EmptyMapping, Fails };

// Parses `text` and hands its root to `read_root`; syntax errors, a second document and the
// limits are reported like any other reading failure.
template <class F>
  requires std::invocable<F&, const YamlValue&>
ReadStatus read_yaml_text(std::string_view text, F&& read_root, EmptyText empty_text = EmptyText::EmptyMapping);

// Reads an optional value: nothing when absent, else `read(value)`.
template <class F>
auto read_optional(const YamlValue& value, F&& read) -> ReadResult<std::optional<typename decltype(read(value))::value_type>> {
  if (value.is_absent()) return std::nullopt;
  auto read_value = read(value);
  if (!read_value) return std::unexpected(std::move(read_value.error()));
  return std::optional(std::move(*read_value));
}

// Stores a read value in `target`, passing a failure on.
template <class T>
ReadStatus assign(T& target, ReadResult<T> read) {
  if (!read) return std::unexpected(std::move(read.error()));
  target = std::move(*read);
  return {};
}

// An optional text: none when absent, else the scalar's text.
ReadStatus read_optional_text(std::optional<std::string>& target, const YamlValue& value);

// A list whose items `read_item(T& item, const YamlValue& value)` reads, in order.
template <class T, class ReadItem>
ReadStatus read_list(std::vector<T>& target, const YamlValue& value, ReadItem read_item) {
  return value.list([&](const YamlValue& item) -> ReadStatus {
    T record{};
    if (auto ok = read_item(record, item); !ok) return ok;
    target.push_back(std::move(record));
    return {};
  });
}

// ---- implementation of the templates ----

ReadStatus read_yaml_root(std::string_view text, EmptyText empty_text,
                          ReadStatus (*call)(void* target, const YamlValue& root), void* target);

template <class F>
  requires std::invocable<F&, const YamlValue&>
ReadStatus YamlValue::list(F&& read_item) const {
  return visit_items({&read_item, [](void* t, const YamlValue& item) -> ReadStatus {
                        return (*static_cast<std::remove_reference_t<F>*>(t))(item);
                      }});
}

template <class F>
  requires std::invocable<F&, std::size_t, const YamlValue&>
ReadStatus YamlValue::record(const RecordShape& shape, F&& read_field) const {
  return visit_fields(shape, {&read_field, [](void* t, std::size_t key_index, const YamlValue& value) -> ReadStatus {
                                return (*static_cast<std::remove_reference_t<F>*>(t))(key_index, value);
                              }});
}

template <class F>
  requires std::invocable<F&, const YamlValue&>
ReadStatus read_yaml_text(std::string_view text, F&& read_root, EmptyText empty_text) {
  return read_yaml_root(
      text, empty_text,
      [](void* t, const YamlValue& root) -> ReadStatus {
        return (*static_cast<std::remove_reference_t<F>*>(t))(root);
      },
      &read_root);
}

}  // namespace fellgrove::yaml
