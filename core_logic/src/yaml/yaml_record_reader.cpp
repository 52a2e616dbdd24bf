/*
 * Turns a parsed YAML tree into calls on the caller's readers, checking kinds, keys and limits on
 * the way. read_yaml_root parses the text, sizes one RecordReading from the tree and hands over
 * the root. From there visit_fields and visit_items build each child as a YamlValue on the stack
 * and pass it to a visitor, which reads a scalar or descends again. The values share the
 * RecordReading, so aliases are counted across the whole reading, while depth passes from parent
 * to child. A failure travels back as an unexpected result, and the loops stop at it.
 */
#include "yaml/yaml_record_reader.hpp"

#include <array>
#include <vector>

#include <fmt/format.h>

#include "support/encoding.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"
#include "yaml/yaml_parse.hpp"
#include "yaml/yaml_text_marks.hpp"

namespace fellgrove::yaml {

// The state of one reading: how many alias references were followed, and how many may be.
class RecordReading {
 public:
  explicit RecordReading(std::size_t alias_limit) : alias_limit_(alias_limit) {}

  // Counts one alias reference; false once more than the limit were followed.
  bool follow_alias() { return ++aliases_followed_ <= alias_limit_; }
  std::size_t alias_limit() const { return alias_limit_; }

 private:
  // Never reset during a reading: an alias met again through another alias counts again.
  std::size_t aliases_followed_ = 0;
  std::size_t alias_limit_;
};

namespace {

// The empty word covers a key written without a value; is_absent compares plain scalars only, so a
// quoted '' does not match it.
constexpr std::array<std::string_view, 5> kNullWords = {"", "~", "null", "Null", "NULL"};
// The three true spellings must stay in front, since boolean() takes an index below 3 as true.
constexpr std::array<std::string_view, 6> kBooleanWords = {"true", "True", "TRUE", "false", "False", "FALSE"};
constexpr std::size_t kShownScalarChars = 48;

bool is_plain(const YamlNode& node) { return node.kind == NodeKind::Scalar && node.style == ScalarStyle::Plain; }
// The plain style matters: '' has empty text too, but it is a written string and not a left-out
// value.
bool is_empty_value(const YamlNode& node) { return is_plain(node) && node.text.empty(); }

// Cuts before escaping, so no escape sequence is split, though the result may be longer than the
// limit.
std::string shown(std::string_view text) {
  const std::string_view cut = utf8::prefix(text, kShownScalarChars);
  return text::escape_control_chars(cut) + (cut.size() < text.size() ? "..." : "");
}

// Expects a resolved node; once the collections are handled, the scalar style alone picks the
// wording.
std::string found_description(const YamlNode& node) {
  switch (node.kind) {
    case NodeKind::Mapping: return "a mapping";
    case NodeKind::Sequence: return "a sequence";
    default: break;
  }
  switch (node.style) {
    case ScalarStyle::Plain:
      return node.text.empty() ? "an empty value" : fmt::format("the plain scalar `{}`", shown(node.text));
    case ScalarStyle::SingleQuoted:
    case ScalarStyle::DoubleQuoted: return fmt::format("the quoted scalar \"{}\"", shown(node.text));
    default: return fmt::format("the block scalar \"{}\"", shown(node.text));
  }
}

// The parsing events of a tree: one per scalar or alias, two per collection.
std::size_t count_events(const YamlNode& node) {
  switch (node.kind) {
    case NodeKind::Sequence: {
      // For example, `[x, [y]]` gives 2 + 1 + (2 + 1) = 6.
      std::size_t n = 2;
      for (const auto& item : node.items) n += count_events(item);
      return n;
    }
    case NodeKind::Mapping: {
      std::size_t n = 2;
      for (const auto& entry : node.entries) n += count_events(entry.key) + count_events(entry.value);
      return n;
    }
    // An alias counts as one and its target is not walked, so the limit derived from this sum does
    // not grow with the expansion it has to bound.
    default: return 1;
  }
}

// TooLarge is kept apart from NotANumber because u32() reports the first as a wrong value and the
// second as a wrong type.
enum class NumberForm { NotANumber, Value, TooLarge };

// An unsigned number in the accepted forms (no sign), with its value when it fits 32 bits.
NumberForm read_unsigned(std::string_view s, std::uint32_t& value) {
  int radix = 10;
  if (s.starts_with("0x")) {
    radix = 16;
  } else if (s.starts_with("0o")) {
    radix = 8;
  } else if (s.starts_with("0b")) {
    radix = 2;
  }
  // The leading zero rule holds for decimals only: 0x001 reads as 1, and a lone 0 passes because
  // its length is 1.
  if (radix != 10) {
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s.front() == '0') {
    return NumberForm::NotANumber;  // 007 and 00 are no numbers
  }
  // Catches a bare prefix such as 0x, and the lone + whose sign u32() has already removed.
  if (s.empty()) return NumberForm::NotANumber;
  std::uint64_t v = 0;
  bool too_large = false;
  for (char c : s) {
    const int d = encoding::hex_digit_value(c);
    if (d < 0 || d >= radix) return NumberForm::NotANumber;
    // After an overflow the sum stops but digits are still checked, so 99999999999x is no number
    // rather than too large. Before each step v is at most 0xFFFFFFFF, so multiplying by 16 and
    // adding 15 stays within 64 bits.
    if (!too_large) {
      v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
      too_large = v > 0xFFFF'FFFFull;
    }
  }
  if (too_large) return NumberForm::TooLarge;
  // The other outcomes leave `value` untouched.
  value = static_cast<std::uint32_t>(v);
  return NumberForm::Value;
}

std::string word_list(std::span<const std::string_view> words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) out += fmt::format("{}`{}`", i == 0 ? "" : ", ", words[i]);
  return out;
}

}  // namespace

// The index found here is the one that visitors receive, so reordering a shape's keys changes the
// numbers its callers switch on.
std::optional<std::size_t> key_position(const RecordShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (shape.keys[i].name == key) return i;
  }
  return std::nullopt;
}

// An absent value overwrites `target` with nullopt; a failed read leaves it as it was.
ReadStatus read_optional_text(std::optional<std::string>& target, const YamlValue& value) {
  return assign(target, read_optional(value, [](const YamlValue& v) { return v.text(); }));
}

std::string RecordReadError::text() const {
  if (path.empty()) return fmt::format("{} at line {} column {}", problem, mark.line, mark.column);
  return fmt::format("{}: {} at line {} column {}", path, problem, mark.line, mark.column);
}

YamlValue::YamlValue(RecordReading& reading, const YamlNode& node, const YamlValue* parent, std::string_view key,
                     std::size_t index, bool is_item, std::size_t depth)
    : reading_(&reading),
      place_(&node),
      node_(&node.resolved()),
      parent_(parent),
      key_(key),
      index_(index),
      is_item_(is_item),
      depth_(depth) {}

// Goes up to the root first, so the parts come out in reading order: `inputs`, then `[2]`, then
// `.location`. The root and key nodes carry no name and add nothing.
void YamlValue::append_path(std::string& out) const {
  if (parent_ != nullptr) parent_->append_path(out);
  if (is_item_) {
    out += fmt::format("[{}]", index_);
  } else if (!key_.empty()) {
    if (!out.empty()) out += '.';
    out += text::escape_control_chars(key_);
  }
}

// Takes the position from place_, so an error in an aliased value points at the alias and not at
// the anchor.
RecordReadError YamlValue::error(std::string problem) const {
  RecordReadError e{std::move(problem), {}, place_->start};
  append_path(e.path);
  return e;
}

RecordReadError YamlValue::type_error(std::string_view expected) const {
  return error(fmt::format("invalid type: {}, expected {}", found_description(*node_), expected));
}

ReadResult<std::string> YamlValue::text() const {
  if (node_->kind != NodeKind::Scalar) return std::unexpected(type_error("a string"));
  return node_->text;
}

ReadResult<std::uint32_t> YamlValue::u32() const {
  constexpr std::string_view kExpected = "u32";
  if (!is_plain(*node_)) return std::unexpected(type_error(kExpected));
  std::string_view s = node_->text;
  // Only one sign is dropped: +0x1F reads as 31, while ++5 fails on its second sign.
  if (s.starts_with('+')) s.remove_prefix(1);
  std::uint32_t value = 0;
  const NumberForm form = read_unsigned(s, value);
  // A negative number is no unsigned integer at all; only one too large is a wrong value.
  if (form == NumberForm::NotANumber) return std::unexpected(type_error(kExpected));
  if (form == NumberForm::TooLarge) {
    return std::unexpected(error(fmt::format("invalid value: integer `{}`, expected {}", node_->text, kExpected)));
  }
  return value;
}

ReadResult<bool> YamlValue::boolean() const {
  if (is_plain(*node_)) {
    for (std::size_t i = 0; i < kBooleanWords.size(); ++i) {
      if (node_->text == kBooleanWords[i]) return i < 3;
    }
  }
  return std::unexpected(type_error("a boolean"));
}

ReadResult<std::size_t> YamlValue::word(std::span<const std::string_view> words) const {
  const std::string expected = fmt::format("one of {}", word_list(words));
  // Only a plain empty value is a type error here; a quoted '' or a ~ goes on to be compared with
  // the words.
  if (node_->kind != NodeKind::Scalar || is_empty_value(*node_)) return std::unexpected(type_error(expected));
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (node_->text == words[i]) return i;
  }
  return std::unexpected(error(fmt::format("unknown variant `{}`, expected {}", shown(node_->text), expected)));
}

// Looks at the resolved node, so an alias to a null word is absent too.
bool YamlValue::is_absent() const {
  if (!is_plain(*node_)) return false;
  for (auto word : kNullWords) {
    if (node_->text == word) return true;
  }
  return false;
}

namespace {

RecordReadError recursion_error(const YamlValue& value) {
  return value.error(fmt::format("recursion limit exceeded: collections nested deeper than {} levels", kMaxRecordNesting));
}

// Counts the alias reference that `value` is, if it is one.
ReadStatus admit(RecordReading& reading, const YamlValue& value, const YamlNode& place) {
  // Needs the node as written, because value.node() is already resolved and no longer shows the
  // alias.
  if (place.kind != NodeKind::Alias) return {};
  if (reading.follow_alias()) return {};
  return std::unexpected(value.error(
      fmt::format("repetition limit exceeded: more than {} alias references followed", reading.alias_limit())));
}

}  // namespace

ReadStatus YamlValue::visit_items(ItemVisitor visitor) const {
  if (is_empty_value(*node_)) return {};
  if (node_->kind != NodeKind::Sequence) return std::unexpected(type_error("a sequence"));
  // The root has depth 0, so a collection at depth 127 is level 128 and still allowed; one at
  // depth 128 fails.
  if (depth_ + 1 > kMaxRecordNesting) return std::unexpected(recursion_error(*this));
  for (std::size_t i = 0; i < node_->items.size(); ++i) {
    const YamlNode& item_node = node_->items[i];
    const YamlValue item(*reading_, item_node, this, {}, i, true, depth_ + 1);
    // Counted before the visitor runs, so an alias over the limit is never expanded.
    if (auto ok = admit(*reading_, item, item_node); !ok) return ok;
    if (auto ok = visitor.call(visitor.target, item); !ok) return ok;
  }
  return {};
}

ReadStatus YamlValue::visit_fields(const RecordShape& shape, FieldVisitor visitor) const {
  const std::string expected = fmt::format("struct {}", shape.type_name);
  static const std::vector<YamlEntry> kNoEntries;
  // An empty value keeps this empty list and still reaches the check for missing keys below.
  const std::vector<YamlEntry>* entries = &kNoEntries;
  if (node_->kind == NodeKind::Mapping) {
    if (depth_ + 1 > kMaxRecordNesting) return std::unexpected(recursion_error(*this));
    entries = &node_->entries;
  } else if (!is_empty_value(*node_)) {
    return std::unexpected(type_error(expected));
  }

  std::vector<bool> seen(shape.keys.size(), false);
  for (const YamlEntry& entry : *entries) {
    // Built without a name, so an error at the key shows the record's path with the key's own
    // position.
    const YamlValue key(*reading_, entry.key, this, {}, 0, false, depth_ + 1);
    if (auto ok = admit(*reading_, key, entry.key); !ok) return ok;
    if (key.node().kind != NodeKind::Scalar) return std::unexpected(key.type_error("field identifier"));
    const std::string_view name = key.node().text;

    const YamlValue value(*reading_, entry.value, this, name, 0, false, depth_ + 1);
    const std::optional<std::size_t> position = key_position(shape, name);
    if (!position) {
      // Skipped values are walked as well, which keeps the nesting and alias limits in force
      // inside them.
      if (auto ok = admit(*reading_, value, entry.value); !ok) return ok;
      if (auto ok = value.skip(); !ok) return ok;
      continue;
    }
    const std::size_t index = *position;
    // Checked before the value is looked at, so a second `note` fails even if the first was null.
    if (seen[index]) return std::unexpected(key.error(fmt::format("duplicate field `{}`", shape.keys[index].name)));
    seen[index] = true;
    if (auto ok = admit(*reading_, value, entry.value); !ok) return ok;
    if (auto ok = visitor.call(visitor.target, index, value); !ok) return ok;
  }
  // Runs after the visitors, so a bad value is reported ahead of a missing key.
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (shape.keys[i].required && !seen[i]) {
      return std::unexpected(error(fmt::format("missing field `{}`", shape.keys[i].name)));
    }
  }
  return {};
}

// Does not count an alias that this value itself is; the caller admits it first.
ReadStatus YamlValue::skip() const {
  if (node_->kind == NodeKind::Scalar) return {};
  if (depth_ + 1 > kMaxRecordNesting) return std::unexpected(recursion_error(*this));
  auto walk = [&](const YamlNode& child_node, std::string_view key, std::size_t index, bool is_item) -> ReadStatus {
    const YamlValue child(*reading_, child_node, this, key, index, is_item, depth_ + 1);
    if (auto ok = admit(*reading_, child, child_node); !ok) return ok;
    return child.skip();
  };
  if (node_->kind == NodeKind::Sequence) {
    for (std::size_t i = 0; i < node_->items.size(); ++i) {
      if (auto ok = walk(node_->items[i], {}, i, true); !ok) return ok;
    }
    return {};
  }
  for (const YamlEntry& entry : node_->entries) {
    if (auto ok = walk(entry.key, {}, 0, false); !ok) return ok;
    const YamlNode& key = entry.key.resolved();
    // A collection used as a key has no text for the path, so `?` takes its place.
    if (auto ok = walk(entry.value, key.kind == NodeKind::Scalar ? std::string_view(key.text) : "?", 0, false); !ok) {
      return ok;
    }
  }
  return {};
}

ReadStatus read_yaml_root(std::string_view text, EmptyText empty_text,
                          ReadStatus (*call)(void* target, const YamlValue& root), void* target) {
  auto document = parse_yaml(text);
  if (!document) return std::unexpected(RecordReadError{document.error().message, {}, document.error().mark});
  if (!document->holds_document() && empty_text == EmptyText::Fails) {
    return std::unexpected(RecordReadError{"EOF while parsing a value", {}, end_mark(text)});
  }
  // Stream and document start and end, then the nodes.
  const std::size_t events = 4 + count_events(document->root());
  // For `a: [x]` the tree has 2 + 1 + 3 = 6 events, with the fixed 4 that makes 10, and 1000
  // aliases may be followed.
  RecordReading reading(events * kAliasReplayFactor);
  const YamlValue root(reading, document->root(), nullptr, {}, 0, false, 0);
  // The tree, the counter and the root are locals here, so nothing handed to `call` may be kept
  // after it returns.
  return call(target, root);
}

}  // namespace fellgrove::yaml
