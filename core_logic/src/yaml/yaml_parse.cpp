#include "yaml/yaml_parse.hpp"

#include <yaml.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "yaml/yaml_core_schema.hpp"

namespace fellgrove::yaml {

namespace {

YamlMark to_mark(const yaml_mark_t& m) { return YamlMark{m.index, m.line + 1, m.column + 1}; }

YamlParseError error_at(std::string message, const yaml_mark_t& m) { return {std::move(message), to_mark(m)}; }

ScalarStyle to_style(yaml_scalar_style_t s) {
  switch (s) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::SingleQuoted;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::DoubleQuoted;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
    default: return ScalarStyle::Plain;
  }
}

std::string c_text(const yaml_char_t* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

class Parser {
 public:
  explicit Parser(std::string_view text) {
    ok_ = yaml_parser_initialize(&parser_) != 0;
    if (ok_) {
      yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }
  }
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  std::expected<YamlDocument, YamlParseError> run();

 private:
  struct Event {
    yaml_event_t e{};
    bool live = false;
    ~Event() {
      if (live) yaml_event_delete(&e);
    }
  };

  bool next(Event& ev) {
    if (!yaml_parser_parse(&parser_, &ev.e)) return false;
    ev.live = true;
    return true;
  }

  YamlParseError parser_error() const {
    std::string message = parser_.problem ? parser_.problem : "invalid YAML";
    if (parser_.context) message = fmt::format("{}, {}", parser_.context, message);
    return error_at(std::move(message), parser_.problem_mark);
  }

  // Where the next node goes: into the innermost open collection, or as the root.
  YamlNode* place(YamlNode node);

  yaml_parser_t parser_{};
  bool ok_ = false;
  std::unique_ptr<YamlNode> root_;
  std::vector<YamlNode*> open_;
};

YamlNode* Parser::place(YamlNode node) {
  if (open_.empty()) {
    root_ = std::make_unique<YamlNode>(std::move(node));
    return root_.get();
  }
  YamlNode* parent = open_.back();
  if (parent->kind == NodeKind::Sequence) {
    parent->items.push_back(std::move(node));
    return &parent->items.back();
  }
  // A mapping's events alternate key, value; an entry whose key is set but whose value is not
  // yet placed is marked by the value's start index being the sentinel.
  if (parent->entries.empty() || parent->entries.back().value.start.index != static_cast<std::size_t>(-1)) {
    YamlEntry entry;
    entry.key = std::move(node);
    entry.value.start.index = static_cast<std::size_t>(-1);
    parent->entries.push_back(std::move(entry));
    return &parent->entries.back().key;
  }
  parent->entries.back().value = std::move(node);
  return &parent->entries.back().value;
}

// Resolves aliases in document order; an anchor counts from the end of its node on.
bool link_aliases(YamlNode& node, std::unordered_map<std::string, const YamlNode*>& anchors, YamlParseError& error) {
  switch (node.kind) {
    case NodeKind::Alias: {
      auto it = anchors.find(node.alias_name);
      if (it == anchors.end()) {
        error = {fmt::format("found undefined alias '{}'", node.alias_name), node.start};
        return false;
      }
      node.alias_target = it->second;
      return true;
    }
    case NodeKind::Sequence:
      for (auto& item : node.items) {
        if (!link_aliases(item, anchors, error)) return false;
      }
      break;
    case NodeKind::Mapping:
      for (auto& entry : node.entries) {
        if (!link_aliases(entry.key, anchors, error) || !link_aliases(entry.value, anchors, error)) return false;
      }
      break;
    case NodeKind::Scalar:
      break;
  }
  if (!node.anchor.empty()) anchors[node.anchor] = &node;
  return true;
}

std::expected<YamlDocument, YamlParseError> Parser::run() {
  if (!ok_) return std::unexpected(YamlParseError{"cannot initialise the YAML parser", {}});
  int documents = 0;
  for (;;) {
    Event ev;
    if (!next(ev)) return std::unexpected(parser_error());
    const yaml_event_t& e = ev.e;
    switch (e.type) {
      case YAML_STREAM_END_EVENT: {
        if (!root_) return YamlDocument();
        std::unordered_map<std::string, const YamlNode*> anchors;
        YamlParseError error;
        if (!link_aliases(*root_, anchors, error)) return std::unexpected(std::move(error));
        return YamlDocument(std::move(root_));
      }
      case YAML_DOCUMENT_START_EVENT:
        if (++documents > 1) return std::unexpected(error_at("expected a single document in the stream", e.start_mark));
        break;
      case YAML_SCALAR_EVENT: {
        YamlNode n;
        n.kind = NodeKind::Scalar;
        n.tag = c_text(e.data.scalar.tag);
        n.anchor = c_text(e.data.scalar.anchor);
        n.start = to_mark(e.start_mark);
        n.end = to_mark(e.end_mark);
        n.text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        n.style = to_style(e.data.scalar.style);
        resolve_scalar(n);
        place(std::move(n));
        break;
      }
      case YAML_ALIAS_EVENT: {
        YamlNode n;
        n.kind = NodeKind::Alias;
        n.alias_name = c_text(e.data.alias.anchor);
        n.start = to_mark(e.start_mark);
        n.end = to_mark(e.end_mark);
        place(std::move(n));
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (open_.size() >= kMaxYamlDepth) {
          return std::unexpected(error_at(fmt::format("nesting deeper than {} levels", kMaxYamlDepth), e.start_mark));
        }
        const bool seq = e.type == YAML_SEQUENCE_START_EVENT;
        YamlNode n;
        n.kind = seq ? NodeKind::Sequence : NodeKind::Mapping;
        n.tag = c_text(seq ? e.data.sequence_start.tag : e.data.mapping_start.tag);
        n.anchor = c_text(seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor);
        n.flow_style = seq ? e.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                           : e.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
        n.start = to_mark(e.start_mark);
        open_.push_back(place(std::move(n)));
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        open_.back()->end = to_mark(e.end_mark);
        open_.pop_back();
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string YamlParseError::text() const {
  return fmt::format("{} at line {} column {}", message, mark.line, mark.column);
}

std::expected<YamlDocument, YamlParseError> parse_yaml(std::string_view text) {
  Parser parser(text);
  return parser.run();
}

}  // namespace fellgrove::yaml
