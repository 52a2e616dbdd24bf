#pragma once
// The project's YAML document tree, built from libfyaml's event parser (see yaml_parse.hpp).
//
// A node keeps what the parser saw: its kind, its tag with handles resolved, its anchor, its
// start and end marks, and for a scalar its text, its style and its YAML 1.2 core-schema type
// (a plain "yes" is text, not true; quoted scalars are always text). Mapping entries stay in
// document order with repeated keys preserved, so callers can detect duplicates; the lookup
// helpers follow the "last entry wins" rule. An alias node points at the node its anchor named
// (resolved once the tree is complete); the helpers look through aliases.
//
// A `YamlDocument` owns its whole tree. Nodes are never changed after parsing, so a document
// may be read from several threads at once. Documents move but do not copy (alias pointers
// point into the tree).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::yaml {

// A position in the text: byte offset, and line and column counted from 1.
struct YamlMark {
  std::size_t index = 0;
  std::size_t line = 1;
  std::size_t column = 1;
};

enum class NodeKind { Scalar, Sequence, Mapping, Alias };

enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// The core-schema type of a scalar.
enum class ScalarType { Null, Bool, Int, Float, Text };

struct YamlEntry;

class YamlNode {
 public:
  NodeKind kind = NodeKind::Scalar;
  // The tag as written after resolution of handles ("tag:yaml.org,2002:str", "!local"); empty
  // when the node carries none. A plain "!" (non-specific tag) is kept as "!".
  std::string tag;
  std::string anchor;  // the anchor this node defines; empty when none
  YamlMark start;
  YamlMark end;

  // Scalar: the text after unescaping and folding, its style and its resolved type.
  std::string text;
  ScalarStyle style = ScalarStyle::Plain;
  ScalarType scalar_type = ScalarType::Text;
  bool bool_value = false;
  std::int64_t int_value = 0;     // valid when scalar_type is Int and !int_is_unsigned
  std::uint64_t uint_value = 0;   // valid when scalar_type is Int and int_is_unsigned
  bool int_is_unsigned = false;   // a positive integer beyond the signed 64-bit range
  double float_value = 0.0;

  std::vector<YamlNode> items;      // Sequence
  std::vector<YamlEntry> entries;   // Mapping, in document order, duplicates kept
  bool flow_style = false;          // Sequence or Mapping written in flow style

  // Alias: the anchor name it refers to and the node that anchor named.
  std::string alias_name;
  const YamlNode* alias_target = nullptr;

  // The node itself, or for an alias the node it refers to (never another alias).
  const YamlNode& resolved() const;

  bool is_scalar() const { return resolved().kind == NodeKind::Scalar; }
  bool is_sequence() const { return resolved().kind == NodeKind::Sequence; }
  bool is_mapping() const { return resolved().kind == NodeKind::Mapping; }

  // A tag that the core schema does not resolve (a local "!name" or another global tag). The
  // standard tags of the core schema and the non-specific "!" do not count.
  bool is_tagged() const;

  bool is_null() const;
  // The value when the scalar has that core-schema type; none otherwise (any other kind,
  // another scalar type, or a tag outside the core schema: read `tag` and `text` for those).
  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_int() const;
  std::optional<double> as_float() const;  // floats only, not integers
  std::optional<std::string_view> as_text() const;

  // Mapping lookup by a text key (a scalar of type Text equal to `key`, byte for byte). Of
  // repeated keys the last entry wins. None when this is no mapping or the key is missing.
  const YamlNode* find(std::string_view key) const;
};

struct YamlEntry {
  YamlNode key;
  YamlNode value;
};

// One parsed document. `root` is a null scalar for a text that holds no document (empty, or
// comments only).
class YamlDocument {
 public:
  YamlDocument();  // no document
  explicit YamlDocument(std::unique_ptr<YamlNode> root);
  YamlDocument(YamlDocument&&) noexcept = default;
  YamlDocument& operator=(YamlDocument&&) noexcept = default;
  YamlDocument(const YamlDocument&) = delete;
  YamlDocument& operator=(const YamlDocument&) = delete;

  const YamlNode& root() const { return *root_; }
  // False for a text without a document; a document with no content ("---") holds one.
  bool holds_document() const { return holds_document_; }

 private:
  std::unique_ptr<YamlNode> root_;
  bool holds_document_ = false;
};

}  // namespace fellgrove::yaml
