/*
 * Checks both answers of the pair filter: true for whatever the text contains, false for needles
 * with a pair it lacks.
 */
#include "book_reader/byte_pairs.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

// Lowered text of several scripts, line breaks and bytes above ASCII whose folded pairs share bits.
constexpr std::string_view kText = "peace of god \xC3\xA9t\xC3\xA9 \xD0\xBC\xD0\xB8\xD1\x80\n\nlight, 42 \xE2\x80\x94 end";

TEST(BytePairsTest, EveryPieceOfTheTextMayBeInIt) {
  const BytePairs text(kText);
  for (std::size_t at = 0; at < kText.size(); ++at) {
    // Pieces of size 0 and 1 have no pairs. Others split a multi-byte character, which is harmless
    // as only bytes count.
    for (std::size_t size = 0; at + size <= kText.size(); ++size) {
      EXPECT_TRUE(text.may_contain(BytePairs(kText.substr(at, size)))) << at << "+" << size;
    }
  }
}

TEST(BytePairsTest, ANeedleWithAPairTheTextLacksIsNotInIt) {
  const BytePairs text(kText);
  // One missing pair suffices: "peace of gods" fails on "ds" alone. It must not share its folded
  // bit with a pair of the text.
  for (std::string_view needle : {"zq", "peace of gods", "lightning", "god\n", "mir \xD0\xBC", "4 2"}) {
    EXPECT_FALSE(text.may_contain(BytePairs(needle))) << needle;
  }
}

TEST(BytePairsTest, AnEmptyTextHoldsOnlyNeedlesWithoutPairs) {
  const BytePairs empty("");
  EXPECT_TRUE(empty.may_contain(BytePairs("")));
  EXPECT_TRUE(empty.may_contain(BytePairs("a")));
  EXPECT_FALSE(empty.may_contain(BytePairs("ab")));
}

}  // namespace
}  // namespace fellgrove
