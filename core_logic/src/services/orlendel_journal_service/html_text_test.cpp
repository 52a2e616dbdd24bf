/*
 * Checks the HTML-to-text functions against tables of input and expected text, printing the input
 * of a failed row.
 */
#include "services/orlendel_journal_service/html_text.hpp"

#include <gtest/gtest.h>

namespace fellgrove::journal {
namespace {

TEST(HtmlToPlainText, BlockTagsBreakLinesAndBlankLinesCollapse) {
  // Adjacent block tags leave an empty line between them, so "</li><li>" gives a blank line where
  // a single "<br>" gives only a break. "<scripts>" is cut as well, because the opening of a block
  // is searched for as "<script" without a check of what follows.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>One</p><p>Two</p>", "One\n\nTwo"},
      {"One<br>Two", "One\nTwo"},
      {"One<BR />Two<br/>Three", "One\nTwo\nThree"},
      {"<h2>Title</h2>\n\n\n<p>Text</p>", "Title\n\nText"},
      {"  a \t  b  ", "a b"},
      {"<div><span>in</span>line</div>", "inline"},
      {"<li>a</li><li>b</li>", "a\n\nb"},
      {"<blockquote>q</blockquote>after", "q\nafter"},
      {"<!-- note -->kept", "kept"},
      {"<SCRIPT>x</SCRIPT>After", "After"},
      {"Before<style>x", "Before"},
      {"<script>a</script>mid<script type=x>b</script>end", "midend"},
      {"keep<scripts>x</script>", "keep"},
      {"1 < 2 and 3 > 2", "1 2"},
      {"a < b", "a < b"},
      {"&lt;b&gt;", "<b>"},
      {"a&nbsp; &nbsp;b", "a b"},
      {"", ""},
      {"<p> </p><br>\n\t", ""},
      {"x\u00A0\u3000y", "x y"},
  };
  for (auto [html, text] : cases) EXPECT_EQ(html_to_plain_text(html), text) << html;
}

TEST(DecodeHtmlEntities, DecodesOnePassOfKnownReferences) {
  // Besides the known names, the rows cover what must stay as written: unknown or upper-case
  // names, surrogates, numbers out of range or with a minus sign, and references without digits.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"&amp;lt;", "&lt;"},
      {"&#8217;|&#x2019;|&#X2019;|&rsquo;|&lsquo;", "\u2019|\u2019|\u2019|\u2019|\u2019"},
      {"&ldquo;&rdquo;", "\u201C\u201C"},
      {"&quot;&apos;&#39;", "\"''"},
      {"&ndash;&mdash;&hellip;", "\u2013\u2014\u2026"},
      {"&nbsp;", " "},
      {"&#+65;&#0065;&#x41;", "AAA"},
      {"&copy; &AMP; &#xD800; &#99999999999; &#x110000; &#-65; &#; &#x; &;", "&copy; &AMP; &#xD800; &#99999999999; &#x110000; &#-65; &#; &#x; &;"},
      {"R&D department report; &amp;", "R&D department report; &"},
      {"AT&T &amp; co", "AT&T &amp; co"},
      {"tail &", "tail &"},
  };
  for (auto [text, decoded] : cases) EXPECT_EQ(decode_html_entities(text), decoded) << text;
}

TEST(RemoveTagBlocks, CutsFromTheOpeningToTheExactClosingTag) {
  EXPECT_EQ(remove_tag_blocks("a<Script>x</SCRIPT>b", "script"), "ab");
  // The space in "</script >" means that it does not match the closing tag, so the block counts as
  // unclosed and the rest of the text goes.
  EXPECT_EQ(remove_tag_blocks("a<script>x</script >b", "script"), "a");
  // The unclosed second block is at the very end, so nothing but its own opening is lost.
  EXPECT_EQ(remove_tag_blocks("a<script-data>x</script>b<script>", "script"), "ab");
  EXPECT_EQ(remove_tag_blocks("no blocks", "style"), "no blocks");
}

}  // namespace
}  // namespace fellgrove::journal
