#include "yaml/yaml_tab_indentation.hpp"

#include <vector>

namespace fellgrove::yaml {
namespace {

bool is_break(char c) { return c == '\n' || c == '\r'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::optional<std::size_t> run() {
    while (pos_ < text_.size()) {
      const std::size_t line_start = pos_;
      while (at(pos_) == ' ') ++pos_;
      close_explicit_keys(pos_ - line_start);
      // A document marker, which may head the root's block scalar on its line.
      if (pos_ == line_start && (text_.substr(pos_, 3) == "---" || text_.substr(pos_, 3) == "...") &&
          ends_token(pos_ + 3)) {
        pos_ += 3;
      }
      if (auto found = scan_line()) return found;
      skip_line();
    }
    return std::nullopt;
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

  void skip_line() {
    while (pos_ < text_.size() && !is_break(text_[pos_])) ++pos_;
    if (pos_ < text_.size()) pos_ += text_[pos_] == '\r' && at(pos_ + 1) == '\n' ? 2 : 1;
  }

  // The tokens of one line from `pos_`, up to its end (or beyond, for quoted and flow nodes).
  std::optional<std::size_t> scan_line() {
    while (pos_ < text_.size() && !is_break(at(pos_))) {
      const char c = at(pos_);
      if (is_indicator(pos_)) {
        if (c == '?') explicit_keys_.push_back(column_of(pos_));
        ++pos_;
        std::optional<std::size_t> tab;
        while (is_blank(at(pos_))) {
          if (at(pos_) == '\t' && !tab) tab = pos_;
          ++pos_;
        }
        if (tab && is_indicator(pos_)) return tab;
        // Inside an explicit key libfyaml takes a '?' or ':' there for an indicator whatever
        // follows it, and reads no block scalar there: it crashes on both.
        const char next = at(pos_);
        if (tab && !explicit_keys_.empty() && (next == '?' || next == ':' || next == '|' || next == '>')) return tab;
        continue;
      }
      if (is_blank(c)) {
        ++pos_;
        continue;
      }
      switch (c) {
        case '#': return std::nullopt;
        case '|':
        case '>': return std::nullopt;
        case '\'':
        case '"': skip_quoted(c); continue;
        case '[':
        case '{': skip_flow(); continue;
        case '&':
        case '!':
        case '*':
          while (!ends_token(pos_)) ++pos_;
          continue;
        default: skip_plain(); continue;
      }
    }
    return std::nullopt;
  }

  // Past the closing quote ('' and \" escapes inside), or to the end of the text.
  void skip_quoted(char quote) {
    ++pos_;
    while (pos_ < text_.size()) {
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

  // Past the bracket that closes the one at `pos_`, over nested ones, quotes and comments.
  void skip_flow() {
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\'' || c == '"') {
        skip_quoted(c);
        continue;
      }
      if (c == '#' && (pos_ == 0 || is_blank(text_[pos_ - 1]) || is_break(text_[pos_ - 1]))) {
        while (pos_ < text_.size() && !is_break(text_[pos_])) ++pos_;
        continue;
      }
      ++pos_;
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return;
    }
  }

  // A plain scalar on this line: to the ':' that ends it as a key, or to a comment or the line end.
  void skip_plain() {
    while (pos_ < text_.size() && !is_break(at(pos_))) {
      if (at(pos_) == ':' && ends_token(pos_ + 1)) return;
      if (is_blank(at(pos_)) && at(pos_ + 1) == '#') {
        while (pos_ < text_.size() && !is_break(at(pos_))) ++pos_;
        return;
      }
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // The columns of the '?' indicators whose keys are still open: a key runs on over the lines
  // indented beyond its '?' (a CR alone ends a line too).
  std::vector<std::size_t> explicit_keys_;
};

}  // namespace

std::optional<std::size_t> find_tab_indentation(std::string_view text) { return Scanner(text).run(); }

}  // namespace fellgrove::yaml
