/*
 * Tests the text and UTF-8 helpers through their public functions, mostly as tables of input and
 * expected output. The inputs mix ASCII, multi-byte characters and malformed bytes, because
 * trimming, folding and escaping must neither split a character nor drop a byte they can't decode.
 * The tests share no state and can run in any order.
 */
#include "support/text.hpp"

#include <gtest/gtest.h>

#include "support/utf8.hpp"

namespace fellgrove {
namespace {

TEST(WhiteSpace, ExactlyTheTwentyFiveCodePointsOfTheProperty) {
  // Counting over the whole code point range catches a wrongly accepted character, which a list of
  // examples would miss.
  std::size_t count = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += text::is_white_space(cp) ? 1 : 0;
  EXPECT_EQ(count, 25u);
  // Names 16 of the 25; the other nine, U+2001 to U+2009, are covered here by the count alone.
  for (char32_t cp : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                      U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'}) {
    EXPECT_TRUE(text::is_white_space(cp)) << static_cast<unsigned>(cp);
  }
  // Not White_Space although often treated so: zero-width space, BOM, mongolian vowel separator.
  for (char32_t cp : {U'\u200B', U'\uFEFF', U'\u180E', U'\u001C'}) EXPECT_FALSE(text::is_white_space(cp));
}

TEST(Trim, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\u00A0\u3000name\u2028", "name"},
      {"\t\r\n", ""},
      {"", ""},
      {"\u200Bx\u200B", "\u200Bx\u200B"},
      {"caf\u00E9 ", "caf\u00E9"},
      {" \xFF ", "\xFF"},
      {"\x80\u00A0", "\x80"},          // a stray continuation byte before a two-byte space
      {"\xC2 ", "\xC2"},                // a truncated sequence at the end stays
      {"\u2003\u65E5\u2003", "\u65E5"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << c.in;
  EXPECT_TRUE(text::is_blank(" \u2003 "));
}

TEST(CaseMapping, AsciiFoldingLeavesOtherLettersAlone) {
  EXPECT_EQ(text::ascii_lowercase("Users \u00C9"), "users \u00C9");
  EXPECT_TRUE(text::ascii_iequals("Content", "cONTENT"));
  // Both letters are outside ASCII, so their bytes must match exactly.
  EXPECT_FALSE(text::ascii_iequals("\u00C9", "\u00E9"));
  EXPECT_FALSE(text::ascii_iequals("abc", "abcd"));
}

TEST(CaseMapping, UnicodeLowercasingUsesTheRootLocale) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"ABC", "abc"},
      {"\u00C9T\u00C9", "\u00E9t\u00E9"},
      {"\u0130", "i\u0307"},        // dotted capital I, no Turkish rule
      {"\u03A3\u039F\u03A6\u039F\u03A3", "\u03C3\u03BF\u03C6\u03BF\u03C2"},  // final sigma
      {"ǅ", "ǆ"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::unicode_lowercase(c.in), c.out) << c.in;
  // The stray byte makes the whole text invalid, so this takes the ASCII-only path.
  EXPECT_EQ(text::unicode_lowercase("AB\xFF"), "ab\xFF");
}

TEST(ControlEscaping, KeepsALogLineOnOneLine) {
  EXPECT_EQ(text::escape_control_chars("a\nb\tc\rd\x01\x7F\u0085e"), "a\\nb\\tc\\rd\\u{1}\\u{7f}\\u{85}e");
  EXPECT_EQ(text::escape_control_chars("caf\u00E9"), "caf\u00E9");
}

TEST(Utf8, ValidationRefusesMalformedSequences) {
  EXPECT_TRUE(utf8::is_valid("plain \u00E9\u65E5\U0001F600"));
  // In order: an overlong "/", the surrogate U+D800, a value above U+10FFFF, a cut-off sequence, a
  // lone continuation byte and a five-byte form.
  for (std::string_view bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xF8\x88\x80\x80\x80"}) {
    EXPECT_FALSE(utf8::is_valid(bad));
    EXPECT_FALSE(utf8::decode(bad).has_value());
  }
}

TEST(Utf8, LossyReadingReplacesEachInvalidByteAndKeepsValidText) {
  // One mark per bad byte, so three for the surrogate; a genuine U+FFFD stays a single mark.
  const std::pair<std::string, std::string> cases[] = {
      {"plain \u00E9", "plain \u00E9"},
      {"a\xFF" "b", "a\uFFFD" "b"},
      {"\xC3", "\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate is not text
      {"\xEF\xBF\xBD", "\uFFFD"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8::lossy(bytes), text);
}

TEST(Utf8, CountsAndCutsInScalarValues) {
  // Four scalar values in 1 + 2 + 3 + 4 = 10 bytes.
  EXPECT_EQ(utf8::length("h\u00E9\u65E5\U0001F600"), 4u);
  EXPECT_EQ(utf8::prefix("h\u00E9\u65E5\U0001F600", 2), "h\u00E9");
  // A count beyond the end returns the whole text.
  EXPECT_EQ(utf8::prefix("h\u00E9", 5), "h\u00E9");
  EXPECT_EQ(utf8::prefix("abc", 0), "");
  EXPECT_EQ(utf8::encode(*utf8::decode("x\u00E9\U0001F600")), "x\u00E9\U0001F600");
}

}  // namespace
}  // namespace fellgrove
