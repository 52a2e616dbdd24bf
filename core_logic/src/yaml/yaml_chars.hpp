#pragma once
// The characters that YAML's grammar gives a role of their own in the checks made on raw text.

namespace fellgrove::yaml {

// A line break: LF, or CR alone or before LF.
constexpr bool is_break(char c) { return c == '\n' || c == '\r'; }
// White space within a line.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace fellgrove::yaml
