#pragma once
// Positions in a YAML text, counted as the parser counts them: lines broken by LF, CR or CR LF,
// columns in characters, both from 1; and the check that a text holds only the characters a
// YAML stream may hold. Pure functions over the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "yaml/yaml_node.hpp"

namespace fellgrove::yaml {

// The mark of a line and column; it stops at the end of that line or of the text.
YamlMark mark_at(std::string_view text, std::size_t line, std::size_t column);

// The mark of the character that starts at byte `index`.
YamlMark mark_of_byte(std::string_view text, std::size_t index);

// The mark after the last character.
YamlMark end_mark(std::string_view text);

// Where an empty node stands, which the parser does not say: after the blanks, line breaks and
// comments that follow `from`, and past the `indicator` that introduces it (':' for a mapping
// value, '?' for a key, '-' for a sequence item) when that is found there. At the end of a text
// without a final line break it stands at the start of the next line.
YamlMark empty_node_mark(std::string_view text, YamlMark from, char indicator);

// The '|' or '>' that heads a block scalar whose content starts at `content`: the first one
// after `from` outside comments (`content` itself when there is none).
YamlMark block_header_mark(std::string_view text, YamlMark from, YamlMark content);

struct UnreadableChar {
  std::string problem;  // e.g. "control character U+0007 is not allowed"
  YamlMark mark;
};

// The first byte that is not UTF-8, or the first character outside YAML's printable set (tab,
// line breaks, U+0020 to U+007E, U+0085, U+00A0 to U+D7FF, U+E000 to U+FFFD, beyond U+FFFF);
// none for a readable text.
std::optional<UnreadableChar> find_unreadable_char(std::string_view text);

}  // namespace fellgrove::yaml
