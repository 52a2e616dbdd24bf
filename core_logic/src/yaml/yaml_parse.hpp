#pragma once
// Reading YAML 1.2 text into a `YamlDocument` with libfyaml's event parser. Reads everything the
// project's YAML uses: block and flow collections, plain, quoted, literal and folded scalars,
// comments, anchors and aliases, tags, a leading byte-order mark and CR LF line ends. The parser
// reads only the given text (no files, no includes) and reports its problems in the error value
// only, never on a stream.
//
// One text holds at most one document (an empty text gives a null root). An alias must name an
// anchor whose node has ended before it (so a tree never refers to itself), and collections
// nest at most `kMaxYamlDepth` levels. Reentrant: each call has its own parser.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "yaml/yaml_node.hpp"

namespace fellgrove::yaml {

inline constexpr std::size_t kMaxYamlDepth = 256;

struct YamlParseError {
  std::string message;  // e.g. "while parsing a block mapping, did not find expected key"
  YamlMark mark;        // where the problem was found

  // "<message> at line <line> column <column>"
  std::string text() const;
};

std::expected<YamlDocument, YamlParseError> parse_yaml(std::string_view text);

}  // namespace fellgrove::yaml
