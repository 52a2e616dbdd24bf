#include "book_reader/search_text.hpp"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_reader/section_index.hpp"

#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

// The snippet rule as written: lower-case each paragraph on its own, take the first that holds
// the query, else the whole text.
std::string plain_snippet(std::string_view text, std::string_view needle) {
  std::size_t start = 0;
  while (true) {
    const std::size_t split = text.find("\n\n", start);
    const std::string_view paragraph = text.substr(start, split == std::string_view::npos ? split : split - start);
    if (text::unicode_lowercase(paragraph).find(needle) != std::string::npos) return collapse_snippet(paragraph);
    if (split == std::string_view::npos) return collapse_snippet(text);
    start = split + 2;
  }
}

// The same through an indexed section, which keeps only the lowered text and the marks that
// give its original back, as a search does.
std::string indexed_snippet(std::string_view text, std::string_view needle) {
  const IndexedSection section(AcimSectionRecord{"id", "text", "Title", std::string(text), 0});
  const std::string& lowered = section.text.lowered();
  EXPECT_EQ(section.paragraph_starts.size(), paragraph_starts(text).size());
  return section.snippet(matching_paragraph(lowered, section.paragraph_starts, needle, lowered.find(needle)));
}

TEST(SearchText, LowercasingMatchesTheFullUnicodeMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABC def", "abc def"}, {"ÀÉÎ x\tY", "àéî x\ty"}, {"İ", "i\u0307"}, {"ΣA", "\u03c3a"},
      {"ΟΔΟΣ ΟΔΟΣ.", "\u03bf\u03b4\u03bf\u03c2 \u03bf\u03b4\u03bf\u03c2."},
  };
  for (auto [in, out] : cases) {
    EXPECT_EQ(search_lowercase(in), text::unicode_lowercase(in)) << in;
    EXPECT_EQ(search_lowercase(in), out) << in;
  }
}

TEST(SearchText, ParagraphsSplitAtLineFeedPairsLeftToRight) {
  const std::pair<const char*, std::vector<std::size_t>> cases[] = {
      {"one", {0}},
      {"a\n\nb", {0, 3}},
      {"a\n\n\nb", {0, 3}},        // the third feed starts the next paragraph
      {"a\n\n\n\nb", {0, 3, 5}},   // two splits, the last paragraph "b"
      {"a\r\n\r\nb", {0}},         // CR LF pairs are no split
      {"\n\n", {0, 2}},
  };
  for (const auto& [text, starts] : cases) EXPECT_EQ(paragraph_starts(text), starts) << text;
  EXPECT_EQ(paragraph_at("a\n\n\nb", std::vector<std::size_t>{0, 3}, 1), "\nb");
  EXPECT_EQ(paragraph_at("a\n\n\nb", std::vector<std::size_t>{0, 3}, 0), "a");
}

TEST(SearchText, SnippetParagraphIsTheFirstThatHoldsTheWholeQuery) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"one\n\ntwo Stone\n\nthree stone", "stone", "two Stone"},
      {"ends here\n\nbegins there", "here\n\nbegins", "ends here begins there"},  // only across a break
      {"ab\n\nab cd\n\ncd", "b\n\nab", "ab ab cd cd"},                         // across, and never inside one
      {"x\n\n\nbeta\n\nbeta", "\nbeta", "beta"},  // the feed left at a paragraph's start counts
      {"ΟΔΟΣ\n\nİstanbul İzmir", "i\u0307zmir", "İstanbul İzmir"},  // lowered lengths differ from the text's
      {"Title only", "absent", "Title only"},
      {"  lead\n\n\ttrail  ", "trail", "trail"},
  };
  for (const auto& [text, needle, snippet] : cases) {
    EXPECT_EQ(indexed_snippet(text, needle), snippet) << text;
    EXPECT_EQ(plain_snippet(text, needle), snippet) << text;
  }
}

TEST(SearchText, IndexedSnippetsEqualTheRuleOnMixedTexts) {
  const char* pieces[] = {"a",  "b",  "ab",     "Σ",      "İ", "ẞ", "é",         "É",
                          " ",  "\t", "\n\n", "\u3000", "X", "\n", "\u212Ab", "\u0085",
                          "Quiet River of Peace", "lantern"};  // ASCII runs longer than a word of the machine
  std::mt19937 rng(11);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (int n = 2 + static_cast<int>(rng() % 40); n > 0; --n) text += pieces[rng() % std::size(pieces)];
    const std::string lowered = search_lowercase(text);
    ASSERT_EQ(lowered, text::unicode_lowercase(text)) << text;
    const LoweredText kept(text);
    ASSERT_EQ(kept.lowered(), lowered) << text;
    ASSERT_EQ(kept.original(0, lowered.size()), text) << text;
    // A query cut from the lowered text at character bounds, so it matches at least once.
    const std::size_t chars = utf8::length(lowered);
    const std::size_t from = rng() % chars;
    const std::size_t take = 1 + rng() % std::min<std::size_t>(6, chars - from);
    const std::string_view rest = std::string_view(lowered).substr(utf8::prefix(lowered, from).size());
    const std::string needle(utf8::prefix(rest, take));
    EXPECT_EQ(indexed_snippet(text, needle), plain_snippet(text, needle)) << text << " / " << needle;
  }
}

TEST(SearchText, CollapsedSnippetsCutAt280Characters) {
  const std::string x280(280, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {" \t a\u3000\u0085b\u2028 ", "a b"},
      {x280, x280},
      {x280 + "  \n", x280},                     // trailing white space adds nothing
      {x280 + "y", x280 + "..."},
      {x280 + " y", x280 + "..."},
      {std::string(279, 'x') + " yz", std::string(279, 'x') + " ..."},
      {std::string(279, 'x') + "éé", std::string(279, 'x') + "é..."},
      {std::string(100, 'x') + std::string(300, 'y'), std::string(100, 'x') + std::string(180, 'y') + "..."},
  };
  for (const auto& [paragraph, snippet] : cases) EXPECT_EQ(collapse_snippet(paragraph), snippet) << paragraph;
}

}  // namespace
}  // namespace fellgrove
