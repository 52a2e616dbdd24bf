#pragma once
// The check for an indented line in a block scalar whose content starts at column 0, which only
// the document's own block scalar may have (headed on the document start line, "--- |", or at
// column 0). libfyaml 0.7.12 misreads
// such a line: it ends the scalar there, dropping that line and the lines after it or refusing
// them, and it leaks memory when empty lines come before it. Such texts are refused before the
// parser sees them. A pure function over the text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace fellgrove::yaml {

inline constexpr std::string_view kUnindentedBlockScalarProblem =
    "cannot indent a line of a block scalar whose content starts at column 0";

// The byte index of the first such line's first space; none when there is none.
std::optional<std::size_t> find_indented_line_in_unindented_block_scalar(std::string_view text);

}  // namespace fellgrove::yaml
