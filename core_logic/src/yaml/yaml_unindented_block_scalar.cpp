#include "yaml/yaml_unindented_block_scalar.hpp"

#include "yaml/yaml_chars.hpp"

namespace fellgrove::yaml {
namespace {

struct Line {
  std::string_view text;  // without its break
  std::size_t start = 0;
};

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool done() const { return pos_ >= text_.size(); }
  Line next() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_break(text_[pos_])) ++pos_;
    const Line line{text_.substr(start, pos_ - start), start};
    if (pos_ < text_.size()) pos_ += text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n' ? 2 : 1;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_document_marker(std::string_view line) {
  return (line.starts_with("---") || line.starts_with("...")) && (line.size() == 3 || is_blank(line[3]));
}

// "--- |" or "--- >", or "|" or ">" at column 0 (which only the document's own node can stand
// at), with a chomping indicator and a comment at most: a header without an indentation
// indicator, whose content may start at column 0.
bool heads_block_scalar(std::string_view line) {
  std::size_t i = 0;
  if (line.starts_with("---")) {
    if (line.size() < 4 || !is_blank(line[3])) return false;
    i = 3;
    while (i < line.size() && is_blank(line[i])) ++i;
  }
  if (i == line.size() || (line[i] != '|' && line[i] != '>')) return false;
  ++i;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
  if (i == line.size()) return true;
  if (!is_blank(line[i])) return false;
  while (i < line.size() && is_blank(line[i])) ++i;
  return i == line.size() || line[i] == '#';
}

}  // namespace

std::optional<std::size_t> find_indented_line_in_unindented_block_scalar(std::string_view text) {
  Lines lines(text);
  std::optional<Line> marker;  // the document marker that ended the last scalar, which may head the next
  while (marker || !lines.done()) {
    const Line header = marker ? *marker : lines.next();
    marker.reset();
    if (!heads_block_scalar(header.text)) continue;
    // The content starts at the first line with more than spaces; space-only lines may come first.
    bool unindented = false;
    std::optional<std::size_t> indented;
    while (!lines.done()) {
      const Line line = lines.next();
      if (is_document_marker(line.text)) {
        marker = line;
        break;
      }
      const bool starts_with_space = line.text.starts_with(' ');
      if (starts_with_space && !indented) indented = line.start;
      if (!unindented && line.text.find_first_not_of(' ') != std::string_view::npos) {
        if (starts_with_space) break;  // the content is indented, as libfyaml reads well
        unindented = true;
      }
      if (unindented && indented) return indented;
    }
  }
  return std::nullopt;
}

}  // namespace fellgrove::yaml
