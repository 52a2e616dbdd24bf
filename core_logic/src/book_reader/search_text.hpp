#pragma once
// The text rules of section search: the reader's lower-casing (full Unicode lower-case mapping,
// with a fast path for ASCII words), the paragraphs of a section's text and which of them a
// snippet starts from, and the snippet itself (white space collapsed, cut at 280 characters plus
// "..."). Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove {

inline constexpr std::size_t kSnippetMaxChars = 280;

// The same text as text::unicode_lowercase. Words of ASCII only are lowered byte by byte: ASCII
// white space breaks every context that the Unicode mapping looks at (final sigma), so a word
// with other characters can be mapped on its own.
std::string search_lowercase(std::string_view text);

// A text in its search_lowercase form together with what it takes to give the text back: where
// an ASCII capital stood, and each other word whose lower-cased form differs, as it was. English
// prose has few of either, so this holds little more than the lowered text itself.
class LoweredText {
 public:
  explicit LoweredText(std::string_view text);

  const std::string& lowered() const { return lowered_; }
  // The original of lowered()[begin, end); both ends must lie on ASCII white space or the ends.
  std::string original(std::size_t begin, std::size_t end) const;
  // Bytes held, the lowered text included.
  std::size_t held_bytes() const;

 private:
  struct Word {
    std::uint32_t at = 0;            // in the lowered text
    std::uint32_t lowered_size = 0;
    std::string original;
  };
  std::string lowered_;
  std::vector<std::uint32_t> capitals_;  // offsets of ASCII letters that were capitals
  std::vector<Word> words_;              // non-ASCII words that lowering changed, in order
};

// Where the paragraphs of `text` start: it splits at each "\n\n", found left to right without
// overlap (three line feeds make one split and leave one at the next paragraph's start). The
// first start is 0. Lower-casing copies every ASCII white space byte and never makes a line feed,
// so a text and its search_lowercase form have as many paragraphs, each the other's lower-cased
// form.
std::vector<std::size_t> paragraph_starts(std::string_view text);

// The paragraph `index` of `text` whose paragraphs start at `starts`.
std::string_view paragraph_at(std::string_view text, std::span<const std::size_t> starts, std::size_t index);

// The index of the first paragraph of `lowered_text` (paragraphs starting at `starts`) that
// contains `needle`, or npos when none does. `first_match` is the first position of `needle` in
// `lowered_text` (npos when there is none); `needle` is lower-cased and not empty.
std::size_t matching_paragraph(std::string_view lowered_text, std::span<const std::size_t> starts,
                               std::string_view needle, std::size_t first_match);

// White space (Unicode) collapsed to single spaces, ends dropped; more than 280 characters are
// cut to 280 and "..." follows.
std::string collapse_snippet(std::string_view paragraph);

}  // namespace fellgrove
