#include "yaml/yaml_parse.hpp"

#include <libfyaml.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "yaml/yaml_core_schema.hpp"
#include "yaml/yaml_single_quoted.hpp"
#include "yaml/yaml_tab_indentation.hpp"
#include "yaml/yaml_text_marks.hpp"
#include "yaml/yaml_unindented_block_scalar.hpp"

namespace fellgrove::yaml {

namespace {

// libfyaml counts lines and columns from 0.
YamlMark to_mark(const fy_mark& m) {
  return YamlMark{m.input_pos, static_cast<std::size_t>(m.line) + 1, static_cast<std::size_t>(m.column) + 1};
}

// The mark one ASCII character before or after `m` on its line.
YamlMark one_back(YamlMark m) {
  if (m.index > 0) --m.index;
  if (m.column > 1) --m.column;
  return m;
}
YamlMark one_on(YamlMark m) {
  ++m.index;
  ++m.column;
  return m;
}

// An anchor or alias token covers the name only; the node starts at its '&' or '*'.
YamlMark indicator_mark(const fy_mark& name) { return one_back(to_mark(name)); }

ScalarStyle to_style(fy_scalar_style s) {
  switch (s) {
    case FYSS_SINGLE_QUOTED: return ScalarStyle::SingleQuoted;
    case FYSS_DOUBLE_QUOTED: return ScalarStyle::DoubleQuoted;
    case FYSS_LITERAL: return ScalarStyle::Literal;
    case FYSS_FOLDED: return ScalarStyle::Folded;
    default: return ScalarStyle::Plain;
  }
}

struct TokenIterRelease {
  void operator()(fy_token_iter* iter) const { fy_token_iter_destroy(iter); }
};

// A token's text, read chunk by chunk. Not fy_token_get_text: libfyaml 0.7.12 trusts a length it
// notes while scanning, which for some block scalars is shorter than the text, and then answers
// that many bytes of a buffer it never filled (and leaks its chunk list). Not get_text0 either: it
// cuts multi-byte names short.
std::optional<std::string> read_token(fy_token* token) {
  std::unique_ptr<fy_token_iter, TokenIterRelease> iter(fy_token_iter_create(token));
  if (!iter) return std::nullopt;
  std::string text;
  const fy_iter_chunk* chunk = nullptr;
  int failed = 0;
  while ((chunk = fy_token_iter_chunk_next(iter.get(), chunk, &failed)) != nullptr) text.append(chunk->str, chunk->len);
  if (failed != 0) return std::nullopt;
  return text;
}

std::string token_text(fy_token* token) {
  if (token == nullptr) return {};
  return read_token(token).value_or(std::string());
}

// A mapping's events alternate key, value; an entry whose key is set but whose value is not yet
// placed has this start index.
constexpr std::size_t kUnplaced = static_cast<std::size_t>(-1);

struct DiagRelease {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserRelease {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    // Problems are collected for the error value; nothing is ever written to a stream.
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = [](fy_diag*, void*, const char*, std::size_t) {};
    diag_cfg.colorize = false;
    diag_.reset(fy_diag_create(&diag_cfg));
    if (!diag_) return;
    fy_diag_set_collect_errors(diag_.get(), true);

    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE |
                                                FYPCF_ALLOW_DUPLICATE_KEYS | FYPCF_DISABLE_MMAP_OPT);
    cfg.diag = diag_.get();
    parser_.reset(fy_parser_create(&cfg));
    if (parser_ && fy_parser_set_string(parser_.get(), text.data(), text.size()) != 0) parser_.reset();
  }

  std::expected<YamlDocument, YamlParseError> run();

 private:
  struct EventRelease {
    fy_parser* parser;
    void operator()(fy_event* event) const { fy_parser_event_free(parser, event); }
  };
  using Event = std::unique_ptr<fy_event, EventRelease>;

  YamlParseError parser_error() const;

  // Sets the node's anchor, tag and marks from its event, and moves the cursor past it.
  void describe(YamlNode& node, fy_event* event, ScalarStyle style);
  // The indicator that introduces the next node in its collection (0 for the root).
  char next_indicator() const;
  void move_cursor(const fy_mark* end) {
    if (end != nullptr && end->input_pos >= cursor_.index) cursor_ = to_mark(*end);
  }

  std::optional<std::string> scalar_text(fy_token* token, ScalarStyle style) const;

  // Where the next node goes: into the innermost open collection, or as the root.
  YamlNode* place(YamlNode node);

  std::string_view text_;
  std::unique_ptr<fy_diag, DiagRelease> diag_;
  std::unique_ptr<fy_parser, ParserRelease> parser_;
  YamlMark cursor_;  // the end of the last token the parser reported
  std::unique_ptr<YamlNode> root_;
  std::vector<YamlNode*> open_;
};

YamlParseError Parser::parser_error() const {
  void* iter = nullptr;
  while (const fy_diag_error* e = fy_diag_errors_iterate(diag_.get(), &iter)) {
    if (e->type < FYET_ERROR || e->msg == nullptr) continue;
    const YamlMark mark = e->line > 0 && e->column > 0
                              ? mark_at(text_, static_cast<std::size_t>(e->line), static_cast<std::size_t>(e->column))
                              : cursor_;
    return {e->msg, mark};
  }
  return {"invalid YAML", cursor_};
}

char Parser::next_indicator() const {
  if (open_.empty()) return 0;
  const YamlNode& parent = *open_.back();
  if (parent.kind == NodeKind::Sequence) return '-';
  const bool value_next = !parent.entries.empty() && parent.entries.back().value.start.index == kUnplaced;
  return value_next ? ':' : '?';
}

void Parser::describe(YamlNode& node, fy_event* event, ScalarStyle style) {
  fy_token* anchor = fy_event_get_anchor_token(event);
  fy_token* tag = fy_event_get_tag_token(event);
  fy_token* main = fy_event_get_token(event);
  node.anchor = token_text(anchor);
  node.tag = token_text(tag);

  // A node starts at its first property (anchor or tag), else at its own token.
  std::optional<YamlMark> start;
  auto earliest = [&](YamlMark m) {
    if (!start || m.index < start->index) start = m;
  };
  if (const fy_mark* m = anchor ? fy_token_start_mark(anchor) : nullptr) earliest(indicator_mark(*m));
  if (const fy_mark* m = tag ? fy_token_start_mark(tag) : nullptr) earliest(to_mark(*m));
  if (anchor) move_cursor(fy_token_end_mark(anchor));
  if (tag) move_cursor(fy_token_end_mark(tag));

  const fy_mark* main_start = main ? fy_token_start_mark(main) : nullptr;
  const fy_mark* main_end = main ? fy_token_end_mark(main) : nullptr;
  std::optional<YamlMark> end;
  if (main_end != nullptr) end = to_mark(*main_end);
  if (main_start != nullptr) {
    // A scalar's token covers its content; the node includes its quotes or block header.
    YamlMark m = to_mark(*main_start);
    if (style == ScalarStyle::SingleQuoted || style == ScalarStyle::DoubleQuoted) {
      m = one_back(m);
      if (end) end = one_on(*end);
    } else if (style == ScalarStyle::Literal || style == ScalarStyle::Folded) {
      m = block_header_mark(text_, cursor_, m);
    }
    earliest(m);
  }

  if (!start) {
    // An empty node: the next empty node is looked for after it.
    start = empty_node_mark(text_, cursor_, next_indicator());
    cursor_ = *start;
  }
  node.start = *start;
  if (end && end->index >= cursor_.index) cursor_ = *end;
  node.end = end ? *end : cursor_;
}

std::optional<std::string> Parser::scalar_text(fy_token* token, ScalarStyle style) const {
  if (style == ScalarStyle::SingleQuoted) {
    // libfyaml 0.7.12 garbles single-quoted scalars with several '' escapes (and leaks memory on
    // them), so their value is read from the text between the quotes.
    const fy_mark* from = fy_token_start_mark(token);
    const fy_mark* to = fy_token_end_mark(token);
    if (from == nullptr || to == nullptr || from->input_pos > to->input_pos || to->input_pos > text_.size()) {
      return std::nullopt;
    }
    return single_quoted_text(text_.substr(from->input_pos, to->input_pos - from->input_pos));
  }
  auto text = read_token(token);
  if (!text) return std::nullopt;
  std::string value = std::move(*text);
  // libfyaml gives an empty block scalar at the end of the text as one NUL; the text holds none
  // (they are refused above) and a block scalar has no escapes, so any NUL is none of its value.
  if (style == ScalarStyle::Literal || style == ScalarStyle::Folded) std::erase(value, '\0');
  return value;
}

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
  if (parent->entries.empty() || parent->entries.back().value.start.index != kUnplaced) {
    YamlEntry entry;
    entry.key = std::move(node);
    entry.value.start.index = kUnplaced;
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
  if (!parser_) return std::unexpected(YamlParseError{"cannot initialise the YAML parser", {}});
  int documents = 0;
  for (;;) {
    Event event(fy_parser_parse(parser_.get()), EventRelease{parser_.get()});
    if (!event) return std::unexpected(parser_error());
    fy_event* e = event.get();
    switch (e->type) {
      case FYET_STREAM_END: {
        if (fy_parser_get_stream_error(parser_.get())) return std::unexpected(parser_error());
        if (!root_) return YamlDocument();
        std::unordered_map<std::string, const YamlNode*> anchors;
        YamlParseError error;
        if (!link_aliases(*root_, anchors, error)) return std::unexpected(std::move(error));
        return YamlDocument(std::move(root_));
      }
      case FYET_DOCUMENT_START: {
        const fy_mark* start = fy_event_start_mark(e);
        if (++documents > 1) {
          const YamlMark at = start ? to_mark(*start) : empty_node_mark(text_, cursor_, 0);
          return std::unexpected(YamlParseError{"expected a single document in the stream", at});
        }
        move_cursor(fy_event_end_mark(e));
        break;
      }
      case FYET_SCALAR: {
        YamlNode n;
        n.kind = NodeKind::Scalar;
        n.style = to_style(fy_token_scalar_style(e->scalar.value));
        describe(n, e, n.style);
        if (e->scalar.value != nullptr) {
          auto text = scalar_text(e->scalar.value, n.style);
          if (!text) return std::unexpected(YamlParseError{"cannot read a scalar", n.start});
          n.text = std::move(*text);
        }
        resolve_scalar(n);
        place(std::move(n));
        break;
      }
      case FYET_ALIAS: {
        YamlNode n;
        n.kind = NodeKind::Alias;
        n.alias_name = token_text(e->alias.anchor);
        const fy_mark* start = fy_event_start_mark(e);
        n.start = start ? indicator_mark(*start) : cursor_;
        move_cursor(fy_event_end_mark(e));
        n.end = cursor_;
        place(std::move(n));
        break;
      }
      case FYET_SEQUENCE_START:
      case FYET_MAPPING_START: {
        YamlNode n;
        const bool seq = e->type == FYET_SEQUENCE_START;
        n.kind = seq ? NodeKind::Sequence : NodeKind::Mapping;
        describe(n, e, ScalarStyle::Plain);
        if (open_.size() >= kMaxYamlDepth) {
          return std::unexpected(YamlParseError{fmt::format("nesting deeper than {} levels", kMaxYamlDepth), n.start});
        }
        n.flow_style = fy_event_get_node_style(e) == FYNS_FLOW;
        open_.push_back(place(std::move(n)));
        break;
      }
      case FYET_SEQUENCE_END:
      case FYET_MAPPING_END: {
        const fy_mark* end = fy_event_end_mark(e);
        move_cursor(end);
        open_.back()->end = end ? to_mark(*end) : cursor_;
        open_.pop_back();
        break;
      }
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
  // Such text is no YAML; it is refused before the parser sees bytes it may mishandle.
  if (auto bad = find_unreadable_char(text)) return std::unexpected(YamlParseError{std::move(bad->problem), bad->mark});
  const TabCheck tabs = check_tabs(text);
  if (tabs.indentation) {
    return std::unexpected(YamlParseError{std::string(kTabIndentationProblem), mark_of_byte(text, *tabs.indentation)});
  }
  if (auto line = find_indented_line_in_unindented_block_scalar(text)) {
    return std::unexpected(YamlParseError{std::string(kUnindentedBlockScalarProblem), mark_of_byte(text, *line)});
  }
  if (tabs.separating.empty()) return Parser(text).run();
  const std::string spaced = with_separating_tabs_as_spaces(text, tabs.separating);
  return Parser(spaced).run();
}

}  // namespace fellgrove::yaml
