/*
 * Checks the text encodings against fixed strings, and the UUID and secret types by their
 * properties, since their contents are random or must vanish. The base64 and hex cases cover both
 * directions, including input that decoding has to refuse.
 */
#include "support/encoding.hpp"

#include <gtest/gtest.h>

#include "support/random.hpp"
#include "support/secret.hpp"

namespace fellgrove {
namespace {

TEST(Base64, WritesPaddedAndUnpaddedForms) {
  struct Case {
    std::string_view bytes, padded, unpadded;
  };
  // The lengths leave zero, one and two bytes over after the groups of three, and the last case
  // reaches the final character of the alphabet.
  const Case cases[] = {{"", "", ""}, {"f", "Zg==", "Zg"}, {"fo", "Zm8=", "Zm8"}, {"foo", "Zm9v", "Zm9v"},
                        {"foob", "Zm9vYg==", "Zm9vYg"}, {"\xFF\xFE", "//4=", "//4"}};
  for (const auto& c : cases) {
    EXPECT_EQ(encoding::base64_encode(c.bytes), c.padded);
    EXPECT_EQ(encoding::base64_encode(c.bytes, false), c.unpadded);
    auto back = encoding::base64_decode(c.padded);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::string(back->begin(), back->end()), c.bytes);
  }
}

// The texts break different rules: missing padding, white space, nonzero stray bits, padding too
// early or before the last group, and characters outside the standard alphabet such as "-" and
// "_".
TEST(Base64, ReadingIsStrict) {
  for (std::string_view bad : {"Zg", "Zg=", "Zm9v\n", "Zm 9v", "Zh==", "Zm9=", "=Zg=", "Zg==Zg==", "Zm9v*A==",
                               "Z===", "Zm-_"}) {
    EXPECT_FALSE(encoding::base64_decode(bad).has_value()) << bad;
  }
}

TEST(Hex, RoundTripsInLowerCaseAndReadsEitherCase) {
  const std::vector<std::uint8_t> bytes = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(encoding::hex_encode(bytes), "00ab7f");
  EXPECT_EQ(encoding::hex_decode("00AB7f"), bytes);
  // "0g" has an even length and so gets as far as the digit check; "abc" already fails on its odd
  // length.
  EXPECT_FALSE(encoding::hex_decode("0g").has_value());
  EXPECT_FALSE(encoding::hex_decode("abc").has_value());
}

TEST(Uuid, VersionFourInThirtySixLowerCaseCharacters) {
  auto a = random::new_uuid_v4();
  auto b = random::new_uuid_v4();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  ASSERT_EQ(a->size(), 36u);
  for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ((*a)[i], '-');
  // Index 14 holds the version digit. Index 19 starts with the variant bits 10, which leaves 8, 9,
  // a or b.
  EXPECT_EQ((*a)[14], '4');
  EXPECT_NE(std::string_view("89ab").find((*a)[19]), std::string_view::npos);
  for (char c : *a) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
}

TEST(SecretBytes, WipeEmptiesAndMoveLeavesTheSourceEmpty) {
  SecretBytes key(32);
  ASSERT_TRUE(random::fill(key.span()));
  SecretBytes copy = key;
  EXPECT_EQ(copy, key);
  // C++ does not require a moved-from object to be empty in general; these checks make it a
  // requirement for both secret types.
  SecretBytes moved = std::move(copy);
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): the wiping contract
  EXPECT_EQ(moved.size(), 32u);
  moved.wipe();
  EXPECT_TRUE(moved.empty());

  SecretString password("correct horse");
  SecretString other = std::move(password);
  EXPECT_TRUE(password.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(other.view(), "correct horse");
}

}  // namespace
}  // namespace fellgrove
