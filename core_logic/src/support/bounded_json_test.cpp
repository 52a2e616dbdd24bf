/*
 * Pins the depth limit at its exact edge, the offsets reported past it, and the number, key and
 * error forms that come through from the parser.
 */
#include "support/bounded_json.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJson, AcceptsNestingUpToTheLimit) {
  auto value = parse_bounded_json(nested_arrays(kJsonNestingLimit));
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE(value->is_array());
}

TEST(BoundedJson, RefusesDeeperNestingWithItsPosition) {
  // The 129 openers sit at offsets 0 to 128, so the first one past the limit is at byte 128.
  auto value = parse_bounded_json(nested_arrays(kJsonNestingLimit + 1));
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error(), "JSON nested deeper than 128 arrays and objects at byte 128");
  auto mixed = parse_bounded_json(" {\"a\":" + nested_arrays(200) + "}");
  ASSERT_FALSE(mixed.has_value());
  // The prefix is 6 bytes and its object uses one level, so 127 arrays fit and the 128th, at
  // offset 6 + 127, is refused.
  EXPECT_EQ(mixed.error(), json_nesting_error(6 + 127));
}

TEST(BoundedJson, BracketsInsideStringsDoNotCount) {
  const std::string text = "{\"a\":\"" + std::string(300, '[') + "\\\"" + std::string(300, '{') + "\"}";
  auto value = parse_bounded_json(text);
  ASSERT_TRUE(value.has_value());
  // 300 square brackets, one unescaped quote and 300 braces make 601.
  EXPECT_EQ((*value)["a"].get<std::string>().size(), 601u);
}

TEST(BoundedJson, KeepsNumberFormsAndTheLastRepeatedKey) {
  // "u" is the largest 64-bit unsigned value; "big" is one more, so it no longer fits and becomes
  // a float.
  auto value = parse_bounded_json(R"( {"u":18446744073709551615,"s":-1,"f":3.0,"big":18446744073709551616,"k":1,"k":2} )");
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  EXPECT_EQ((*value)["s"].type(), nlohmann::json::value_t::number_integer);
  EXPECT_TRUE((*value)["f"].is_number_float());
  EXPECT_TRUE((*value)["big"].is_number_float());
  EXPECT_EQ((*value)["k"], 2);
}

TEST(BoundedJson, ReportsTheParsersMessageForInvalidText) {
  // None of these nests past the limit, so the parser, not the scan, has to supply the error.
  for (const char* text : {"", "{", "[1,]", "{} x", "\"\xff\"", "// c\n{}"}) {
    auto value = parse_bounded_json(text);
    EXPECT_FALSE(value.has_value()) << text;
    if (!value) {
      EXPECT_NE(value.error().find("parse error"), std::string::npos) << value.error();
    }
  }
}

}  // namespace
}  // namespace fellgrove
