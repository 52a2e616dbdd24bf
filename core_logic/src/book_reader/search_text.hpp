#pragma once
// The text rules of section search: the reader's lower-casing (full Unicode lower-case mapping,
// with a fast path for ASCII words), the paragraph a snippet starts from, and the snippet itself
// (white space collapsed, cut at 280 characters plus "..."). Pure functions, any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace fellgrove {

inline constexpr std::size_t kSnippetMaxChars = 280;

// The same text as text::unicode_lowercase. Words of ASCII only are lowered byte by byte: ASCII
// white space breaks every context that the Unicode mapping looks at (final sigma), so a word
// with other characters can be mapped on its own.
std::string search_lowercase(std::string_view text);

// The first paragraph (split at each "\n\n", left to right, without overlap) whose lower-cased
// form contains `needle`, else the whole text. `needle` is already lower-cased.
std::string_view snippet_paragraph(std::string_view plain_text, std::string_view needle);

// White space (Unicode) collapsed to single spaces, ends dropped; more than 280 characters are
// cut to 280 and "..." follows.
std::string collapse_snippet(std::string_view paragraph);

}  // namespace fellgrove
