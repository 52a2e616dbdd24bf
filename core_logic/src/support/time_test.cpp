/*
 * Pins the exact text of the time formats and what the parser accepts and refuses. Expected
 * instants are built with chrono calendar arithmetic and not with the parser, so a mistake shared
 * by writer and parser can't hide. Local time is checked by shape alone, because its value depends
 * on the zone of the machine.
 */
#include "support/time.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

using namespace std::chrono;

TEST(Rfc3339, WritesUtcWithPlusZeroOffsetAndTheChosenFraction) {
  // Nine different fraction digits show that shorter forms cut: six digits end in 456, though
  // rounding would give 457.
  const timefmt::Instant t = sys_days{2026y / 12 / 15} + 3h + 17min + 5s + 123456789ns;
  EXPECT_EQ(timefmt::format_rfc3339_utc(t), "2026-12-15T03:17:05+00:00");
  EXPECT_EQ(timefmt::format_rfc3339_utc(t, timefmt::Fraction::Millis), "2026-12-15T03:17:05.123+00:00");
  EXPECT_EQ(timefmt::format_rfc3339_utc(t, timefmt::Fraction::Micros), "2026-12-15T03:17:05.123456+00:00");
  EXPECT_EQ(timefmt::format_rfc3339_utc(t, timefmt::Fraction::Nanos), "2026-12-15T03:17:05.123456789+00:00");
}

TEST(Rfc3339, ShortestWritesTheFewestFractionDigitsThatShowTheInstant) {
  const timefmt::Instant t = sys_days{2026y / 12 / 15} + 3h + 17min + 5s;
  const timefmt::Instant epoch{};
  struct Case {
    timefmt::Instant instant;
    std::string_view text;
  };
  // The rows before the epoch have negative counts, where the fraction must be turned round: one
  // nanosecond earlier reads .999999999.
  const Case cases[] = {
      {t, "2026-12-15T03:17:05+00:00"},
      {t + 120ms, "2026-12-15T03:17:05.120+00:00"},
      {t + 123400us, "2026-12-15T03:17:05.123400+00:00"},
      {t + 1ns, "2026-12-15T03:17:05.000000001+00:00"},
      {epoch, "1970-01-01T00:00:00+00:00"},
      {epoch - 1s, "1969-12-31T23:59:59+00:00"},
      {epoch - 250ms, "1969-12-31T23:59:59.750+00:00"},
      {epoch - 1us, "1969-12-31T23:59:59.999999+00:00"},
      {epoch - 1ns, "1969-12-31T23:59:59.999999999+00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(timefmt::format_rfc3339_utc_shortest(c.instant), c.text);
}

TEST(Rfc3339, ParsesOffsetsAndFractions) {
  struct Case {
    std::string_view text;
    timefmt::Instant expected;
  };
  const timefmt::Instant base = sys_days{2026y / 12 / 15} + 3h + 17min + 5s;
  // Apart from the two fraction rows, each text names the same instant, including one whose local
  // date is a day earlier.
  const Case cases[] = {
      {"2026-12-15T03:17:05+00:00", base},
      {"2026-12-15T03:17:05Z", base},
      {"2026-12-15t03:17:05z", base},
      {"2026-12-15T04:17:05+01:00", base},
      {"2026-12-14T22:47:05-04:30", base},
      {"2026-12-15T03:17:05.5Z", base + 500ms},
      {"2026-12-15T03:17:05.123456789+00:00", base + 123456789ns},
      {"2026-12-15 03:17:05Z", base},
  };
  for (const auto& c : cases) {
    auto parsed = timefmt::parse_rfc3339(c.text);
    // ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
  // In order: no offset, no such day, hour 24, second 60, a point without digits, an offset
  // without colon, a short year, trailing text and empty input.
  for (std::string_view bad : {"2026-12-15T03:17:05", "2026-02-30T00:00:00Z", "2026-12-15T24:00:00Z",
                               "2026-12-15T03:17:60Z", "2026-12-15T03:17:05.Z", "2026-12-15T03:17:05+0100",
                               "26-12-15T03:17:05Z", "2026-12-15T03:17:05Zjunk", ""}) {
    EXPECT_FALSE(timefmt::parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST(LocalTimestamp, HasNineteenCharacters) {
  const std::string stamp = timefmt::local_timestamp_now();
  // Stops here on a wrong length, so the indexing below stays in range.
  ASSERT_EQ(stamp.size(), 19u);
  EXPECT_EQ(stamp[4], '-');
  EXPECT_EQ(stamp[10], ' ');
  EXPECT_EQ(stamp[13], ':');
}

TEST(DurationMs, ThreeDecimalsThenMs) {
  EXPECT_EQ(timefmt::format_duration_ms(0ns), "0.000 ms");
  // 1.234567 ms rounds up in the third decimal; durations round where timestamps cut.
  EXPECT_EQ(timefmt::format_duration_ms(1'234'567ns), "1.235 ms");
  EXPECT_EQ(timefmt::format_duration_ms(500ms), "500.000 ms");
  EXPECT_EQ(timefmt::format_duration_ms(2s + 5ns), "2000.000 ms");
}

}  // namespace
}  // namespace fellgrove
