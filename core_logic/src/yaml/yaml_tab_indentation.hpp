#pragma once
// The check for a tab that stands where YAML counts indentation: between a block indicator
// ('-', '?' or ':' followed by a blank) and a further block indicator on the same line, as in
// "- -", "? a: :" or "key:\t- x". The spaces there indent a compact collection, and YAML lets no
// tab indent. libfyaml 0.7.12 refuses some of these texts and then corrupts its own state so that
// destroying the parser crashes, so such texts are refused before the parser sees them. Inside an
// explicit key (on the lines indented beyond its '?') it crashes the same way on a tab after an
// indicator before a '?' or ':' that starts a plain scalar, and before a block scalar; those are
// refused too. Comments, quoted scalars and flow collections are left alone; lines of block
// scalar content are not (libfyaml also crashed on such a line that it did not take for
// content). A pure function over the text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace fellgrove::yaml {

inline constexpr std::string_view kTabIndentationProblem = "cannot use tab for indentation of block entry";

// The byte index of the first such tab; none when there is none.
std::optional<std::size_t> find_tab_indentation(std::string_view text);

}  // namespace fellgrove::yaml
