#include "yaml/yaml_tab_indentation.hpp"

#include <algorithm>
#include <vector>

#include "yaml/yaml_chars.hpp"

namespace fellgrove::yaml {
namespace {

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  TabCheck run() {
    TabCheck check;
    while (pos_ < text_.size()) {
      const std::size_t line_start = pos_;
      while (at(pos_) == ' ') ++pos_;
      const bool marker = pos_ == line_start && (text_.substr(pos_, 3) == "---" || text_.substr(pos_, 3) == "...") &&
                          ends_token(pos_ + 3);
      note_scalar_text(pos_ - line_start, marker);
      close_explicit_keys(pos_ - line_start);
      // A document marker, which may head the root's block scalar on its line.
      if (marker) pos_ += 3;
      if (auto found = scan_line()) {
        check.indentation = found;
        return check;
      }
      skip_line();
    }
    check.separating = std::move(separating_);
    return check;
  }

 private:
  char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
  bool ends_token(std::size_t i) const { return i >= text_.size() || is_blank(text_[i]) || is_break(text_[i]); }
  bool is_indicator(std::size_t i) const {
    const char c = at(i);
    return (c == '-' || c == '?' || c == ':') && ends_token(i + 1);
  }

  std::size_t column_of(std::size_t i) const {
    std::size_t start = i;
    while (start > 0 && !is_break(text_[start - 1])) --start;
    return i - start;
  }

  // A line whose content starts at `indent` (and not with a tab) ends the explicit keys whose
  // '?' stands at that column or beyond; blank and comment lines end none.
  void close_explicit_keys(std::size_t indent) {
    const char c = at(pos_);
    if (pos_ >= text_.size() || is_break(c) || c == '#' || c == '\t') return;
    while (!explicit_keys_.empty() && explicit_keys_.back() >= indent) explicit_keys_.pop_back();
  }

  // Whether the line starting here, indented by `indent`, may be text of a scalar begun above (a
  // block scalar's content, or a plain scalar's next line): an empty line, one indented beyond
  // the node that holds the scalar (any line up to a document marker at document level), or one
  // whose indentation a tab ends (libfyaml may read what follows the tab as the scalar's next
  // line). This takes in more lines than libfyaml may, so that no tab of a scalar is ever taken
  // for one that separates, and no quote on such a line for one that opens a scalar.
  void note_scalar_text(std::size_t indent, bool marker) {
    in_text_ = false;
    if (!text_parent_) return;
    std::size_t end = pos_;
    while (end < text_.size() && is_blank(text_[end])) ++end;
    const bool empty = end >= text_.size() || is_break(text_[end]);
    const bool deeper = *text_parent_ == kDocumentLevel ? !marker : indent > *text_parent_ || at(pos_) == '\t';
    if (empty || deeper) {
      in_text_ = true;
    } else {
      text_parent_.reset();
    }
  }

  void skip_line() {
    while (pos_ < text_.size() && !is_break(text_[pos_])) ++pos_;
    if (pos_ < text_.size()) pos_ += text_[pos_] == '\r' && at(pos_ + 1) == '\n' ? 2 : 1;
  }

  // The tokens of one line from `pos_`, up to its end (or beyond, for quoted and flow nodes).
  std::optional<std::size_t> scan_line() {
    // The column of the last node begun on this line (the holder of a scalar that follows), none
    // at document level.
    std::optional<std::size_t> holder;
    const bool after_marker = column_of(pos_) == 3 && text_.substr(pos_ - 3, 3) == "---";
    bool node_on_line = false;  // a ':' after a node on its line is an implicit key's
    while (pos_ < text_.size() && !is_break(at(pos_))) {
      const char c = at(pos_);
      if (is_indicator(pos_)) {
        if (c == '?') explicit_keys_.push_back(column_of(pos_));
        // An explicit value's ':' stands at its mapping's column, as a key does.
        if (c != ':' || !holder) holder = column_of(pos_);
        const bool may_open_compact_mapping = c == '?' || (c == ':' && !node_on_line);
        ++pos_;
        const std::optional<std::size_t> tab = skip_blanks();
        if (tab && (is_indicator(pos_) || breaks_explicit_key(pos_))) return tab;
        if (tab && may_open_compact_mapping && !in_text_ && implicit_key_at(pos_)) return tab;
        continue;
      }
      if (is_blank(c)) {
        ++pos_;
        continue;
      }
      node_on_line = true;
      const std::optional<std::size_t> container = holder;
      if (c != '#' && c != '&' && c != '!' && c != '|' && c != '>') holder = column_of(pos_);
      switch (c) {
        case '#': return std::nullopt;
        case '|':
        case '>':
          if (!in_text_) text_parent_ = container && !after_marker ? *container : kDocumentLevel;
          return std::nullopt;
        case '&':
        case '!':
        case '*':
          while (!ends_token(pos_)) ++pos_;
          continue;
        case '\'':
        case '"': {
          const std::size_t from = pos_;
          skip_quoted(c);
          if (auto found = tab_before_indicator_on_later_lines(from)) return found;
          continue;
        }
        case '[':
        case '{': {
          const std::size_t from = pos_;
          if (auto found = skip_flow()) return found;
          if (auto found = tab_before_indicator_on_later_lines(from)) return found;
          continue;
        }
        default:
          if (skip_plain() && !in_text_) text_parent_ = container && !after_marker ? *container : kDocumentLevel;
          continue;
      }
    }
    return std::nullopt;
  }

  // Past the closing quote ('' and \" escapes inside), or to the end of the text. On a line that
  // may be text of a scalar begun above, a quote is text and ends with its line.
  void skip_quoted(char quote) {
    ++pos_;
    while (pos_ < text_.size() && !(in_text_ && is_break(text_[pos_]))) {
      const char c = text_[pos_++];
      if (quote == '"' && c == '\\') {
        ++pos_;
      } else if (c == quote) {
        if (quote == '\'' && at(pos_) == '\'') {
          ++pos_;
        } else {
          return;
        }
      }
    }
  }

  // Past the bracket that closes the one at `pos_`, over nested ones, quotes and comments (on a
  // line that may be text of a scalar begun above, to its end at most). Inside
  // an explicit key libfyaml reads a flow mapping's ':' there like a block one and crashes the
  // same way on a tab after it; the first such tab is returned.
  std::optional<std::size_t> skip_flow() {
    std::size_t depth = 0;
    bool in_plain = false;  // a quote within a plain scalar is text, over its line breaks too
    while (pos_ < text_.size() && !(in_text_ && is_break(text_[pos_]))) {
      const char c = text_[pos_];
      const char before = pos_ == 0 ? ' ' : text_[pos_ - 1];
      if ((c == '\'' || c == '"') && !in_plain) {
        skip_quoted(c);
        continue;
      }
      if (c == '#' && (is_blank(before) || is_break(before))) {
        while (pos_ < text_.size() && !is_break(text_[pos_])) ++pos_;
        in_plain = false;
        continue;
      }
      if (c == ':' && ends_token(pos_ + 1)) {
        ++pos_;
        in_plain = false;
        const std::optional<std::size_t> tab = skip_blanks();
        if (tab && (in_text_ || !explicit_keys_.empty()) && (is_indicator(pos_) || breaks_explicit_key(pos_))) return tab;
        continue;
      }
      if ((c == '&' || c == '!' || c == '*') && !in_plain) {
        // An anchor, tag or alias: a property, after which a quoted scalar may still start.
        while (pos_ < text_.size() && !is_blank(text_[pos_]) && !is_break(text_[pos_]) &&
               std::string_view(",[]{}").find(text_[pos_]) == std::string_view::npos) {
          ++pos_;
        }
        continue;
      }
      ++pos_;
      if (c == ',' || c == '[' || c == '{' || c == ']' || c == '}') {
        in_plain = false;
      } else if (!is_blank(c) && !is_break(c)) {
        in_plain = true;
      }
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return std::nullopt;
    }
    return std::nullopt;
  }

  // A quoted or flow node that runs over several lines is what this scan takes it for only if
  // libfyaml does too; where it does not (a quote in a plain scalar's next line or in block scalar
  // content), the lines after the first hold block nodes that the scan never saw. On those lines
  // any tab between one of "-?:" and one of "?:|>" or a "- " is refused, as libfyaml refuses it
  // there and then crashes: the first such tab between `from` and `pos_`.
  std::optional<std::size_t> tab_before_indicator_on_later_lines(std::size_t from) const {
    const std::size_t end = std::min(pos_, text_.size());  // an escape at the end steps past it
    std::size_t i = text_.find_first_of("\r\n", from);
    while (i < end) {
      const char c = text_[i++];
      if (c != '-' && c != '?' && c != ':') continue;
      std::optional<std::size_t> tab;
      std::size_t next = i;
      for (; next < text_.size() && is_blank(text_[next]); ++next) {
        if (text_[next] == '\t' && !tab) tab = next;
      }
      if (!tab) continue;
      const char after = at(next);
      if (after == '?' || after == ':' || after == '|' || after == '>' || (after == '-' && ends_token(next + 1))) {
        return tab;
      }
    }
    return std::nullopt;
  }

  // Past the blanks after an indicator at `pos_`; the first tab among them. Outside block scalar
  // content they only separate the indicator from what follows, and are noted as such.
  std::optional<std::size_t> skip_blanks() {
    std::optional<std::size_t> tab;
    while (is_blank(at(pos_))) {
      if (at(pos_) == '\t') {
        if (!tab) tab = pos_;
        if (!in_text_) separating_.push_back(pos_);
      }
      ++pos_;
    }
    return tab;
  }

  // Inside an explicit key libfyaml takes a '?' or ':' after such a tab for an indicator whatever
  // follows it, and reads no block scalar there: it crashes on both. A line that may be scalar
  // text may be neither to libfyaml, and is held to the same rule.
  bool breaks_explicit_key(std::size_t i) const {
    const char next = at(i);
    return (in_text_ || !explicit_keys_.empty()) && (next == '?' || next == ':' || next == '|' || next == '>');
  }

  // Whether an implicit key starts at `i`: a node followed on its own line by a ':' and a blank
  // or the line end, outside quotes and flow collections. After an explicit key's '?' or an
  // explicit value's ':' it begins a compact mapping.
  bool implicit_key_at(std::size_t i) const {
    const std::size_t from = i;
    std::size_t depth = 0;
    while (i < text_.size() && !is_break(text_[i])) {
      const char c = text_[i];
      const char before = i == from ? ' ' : text_[i - 1];
      const bool starts_token = is_blank(before) || (depth > 0 && (before == '[' || before == '{' || before == ','));
      if ((c == '\'' || c == '"') && starts_token) {
        i = past_quoted_on_line(i);
        if (i == std::string_view::npos) return false;
        continue;
      }
      if (c == '#' && is_blank(before)) return false;
      if ((c == '[' || c == '{') && (starts_token || depth > 0)) {
        ++depth;
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      } else if (c == ':' && depth == 0 && ends_token(i + 1)) {
        return true;
      }
      ++i;
    }
    return false;
  }

  // Past the quoted scalar that opens at `i`, or npos where it does not close on its line.
  std::size_t past_quoted_on_line(std::size_t i) const {
    const char quote = text_[i++];
    while (i < text_.size() && !is_break(text_[i])) {
      const char c = text_[i++];
      if (quote == '"' && c == '\\') {
        if (is_break(at(i))) return std::string_view::npos;
        ++i;
      } else if (c == quote) {
        if (quote == '\'' && at(i) == '\'') {
          ++i;
        } else {
          return i;
        }
      }
    }
    return std::string_view::npos;
  }

  // A plain scalar on this line: to the ':' that ends it as a key, or to a comment or the line
  // end. Whether it reached the line end, so that it may go on over the next lines.
  bool skip_plain() {
    while (pos_ < text_.size() && !is_break(at(pos_))) {
      if (at(pos_) == ':' && ends_token(pos_ + 1)) return false;
      if (is_blank(at(pos_)) && at(pos_ + 1) == '#') {
        while (pos_ < text_.size() && !is_break(at(pos_))) ++pos_;
        return false;
      }
      ++pos_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // The columns of the '?' indicators whose keys are still open: a key runs on over the lines
  // indented beyond its '?' (a CR alone ends a line too).
  std::vector<std::size_t> explicit_keys_;
  // The column of the node that holds the scalar whose text may go on over the next lines.
  static constexpr std::size_t kDocumentLevel = static_cast<std::size_t>(-1);
  std::optional<std::size_t> text_parent_;
  bool in_text_ = false;  // the current line may be text of a scalar begun above
  std::vector<std::size_t> separating_;
};

}  // namespace

TabCheck check_tabs(std::string_view text) { return Scanner(text).run(); }

std::string with_separating_tabs_as_spaces(std::string_view text, const std::vector<std::size_t>& separating) {
  std::string spaced(text);
  for (const std::size_t i : separating) spaced[i] = ' ';
  return spaced;
}

}  // namespace fellgrove::yaml
