#pragma once
// The checks on the tabs of a text before libfyaml sees it.
//
// A tab may not stand where YAML counts indentation: between a block indicator ('-', '?' or ':'
// followed by a blank) and a further block indicator on the same line, as in "- -", "? a: :" or
// "key:\t- x", nor between an explicit key's '?' or an explicit value's ':' and an implicit key
// on its line, as in "?\tkey:" or ": \tkey: x". The spaces there indent a compact collection,
// and YAML lets no tab indent.
// libfyaml 0.7.12 refuses some of these texts and then corrupts its own state so that destroying
// the parser crashes, so such texts are refused before the parser sees them. Inside an explicit
// key (on the lines indented beyond its '?') it crashes the same way on a tab after an indicator
// before a '?' or ':' that starts a plain scalar, and before a block scalar; those are refused
// too, and so is such a tab after a ':' of a flow collection inside an explicit key. Comments and
// the first line of a quoted scalar are left alone; lines of block scalar content are not
// (libfyaml also crashed on such a line that it did not take for content), nor the later lines of
// a quoted or flow node, which libfyaml may read as block nodes.
//
// Every other tab after an indicator only separates it from what follows, as a space would, and
// libfyaml's handling of such tabs is where it crashes: they are given to it as spaces. A tab
// that may belong to block scalar content is never among them. Pure functions over the text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::yaml {

inline constexpr std::string_view kTabIndentationProblem = "cannot use tab for indentation of block entry";

struct TabCheck {
  std::optional<std::size_t> indentation;  // the byte index of the first tab that would indent
  std::vector<std::size_t> separating;     // the byte indexes of tabs that only separate; none when refused
};

TabCheck check_tabs(std::string_view text);

// The text with its separating tabs as spaces: same length, same lines and columns.
std::string with_separating_tabs_as_spaces(std::string_view text, const std::vector<std::size_t>& separating);

}  // namespace fellgrove::yaml
