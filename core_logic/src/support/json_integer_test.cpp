/*
 * Parses short JSON texts with nlohmann and checks which integer, if any, each one gives. The
 * first test reads every text as three types, so one number can fit one type and be refused by
 * another; the second looks up a single member in values that may not be objects. Whole optionals
 * are compared, so a missing result is never taken for a zero.
 */
#include "support/json_integer.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

// JSON texts as the partner or the page writes them, read as the types the program keeps.
TEST(JsonInteger, FitsByTheExactNumberTypeAndRefusesWhatIsNoInteger) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> i64;
    std::optional<std::uint64_t> u64;
    std::optional<std::uint8_t> u8;
  };
  // A minus sign decides the branch taken: 255 is kept as unsigned, -1 as signed.
  // 9223372036854775808 is 2^63, one past the int64_t maximum, so only the uint64_t column holds
  // it.
  const Case cases[] = {
      {"0", 0, 0u, 0},
      {"255", 255, 255u, 255},
      {"256", 256, 256u, std::nullopt},
      {"-1", -1, std::nullopt, std::nullopt},
      {"9223372036854775807", INT64_MAX, 9223372036854775807u, std::nullopt},
      {"9223372036854775808", std::nullopt, 9223372036854775808u, std::nullopt},
      {"18446744073709551615", std::nullopt, UINT64_MAX, std::nullopt},
      {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt},
      {"2.0", std::nullopt, std::nullopt, std::nullopt},
      {"\"5\"", std::nullopt, std::nullopt, std::nullopt},
      {"true", std::nullopt, std::nullopt, std::nullopt},
      {"null", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = nlohmann::json::parse(c.json);
    EXPECT_EQ(json_integer<std::int64_t>(value), c.i64) << c.json;
    EXPECT_EQ(json_integer<std::uint64_t>(value), c.u64) << c.json;
    EXPECT_EQ(json_integer<std::uint8_t>(value), c.u8) << c.json;
  }
}

// A stored element's attributes, read for one integer member: what is absent or no integer is none.
TEST(JsonInteger, MemberIsNoneWhenTheObjectOrTheMemberIsMissing) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> start;
  };
  // Names match by exact case, so `start` is not found. The array, the string and the null are
  // turned away before any lookup.
  const Case cases[] = {
      {R"({"Start":-5})", -5},
      {R"({"Start":9223372036854775807})", INT64_MAX},
      {R"({"Start":9223372036854775808})", std::nullopt},
      {R"({"Start":1.5})", std::nullopt},
      {R"({"Start":null})", std::nullopt},
      {R"({"start":1})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([1])", std::nullopt},
      {R"("Start")", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_integer_member<std::int64_t>(nlohmann::json::parse(c.json), "Start"), c.start) << c.json;
  }
}

}  // namespace
}  // namespace fellgrove
