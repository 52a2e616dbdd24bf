/*
 * Turns date text into a checked year, month and day, moves such a date by whole days and writes
 * it back as text. Parsing runs left to right over one shared position that the small readers
 * advance, and the first reader to fail decides the error text. Shifting goes through a day count:
 * date to day number, add, then back to a date. Both parsing and shifting hold the resulting year
 * to the same limits.
 */
#include "journey/journey_dates.hpp"

#include <fmt/format.h>

namespace fellgrove::journey {
namespace {

constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTrailing = "trailing input";
constexpr std::string_view kOutOfRange = "input is out of range";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table directly.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 (Howard Hinnant's civil calendar algorithms).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the year's end.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to get the floor: year -1
  // lands in era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, era 4, doe 135080, and 584388 + 135080 - 719468 gives 0.
  return era * 146097 + doe - 719468;
}

// The inverse of days_from_civil: day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is
// January 1, 1970.
CalendarDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// A run of 1 to `max_digits` digits at `pos`.
std::expected<std::int64_t, std::string_view> number(std::string_view text, std::size_t& pos, std::size_t max_digits) {
  if (pos >= text.size()) return std::unexpected(kTooShort);
  if (!is_digit(text[pos])) return std::unexpected(kInvalid);
  std::int64_t value = 0;
  std::size_t digits = 0;
  // Digits beyond the limit stay unread for the next step: a tenth year digit fails as an invalid
  // character where the dash is due, a third day digit as trailing input.
  while (pos < text.size() && is_digit(text[pos]) && digits < max_digits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return value;
}

std::expected<void, std::string_view> literal(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size()) return std::unexpected(kTooShort);
  if (text[pos] != c) return std::unexpected(kInvalid);
  ++pos;
  return {};
}

}  // namespace

std::expected<CalendarDate, std::string> parse_journey_date(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  auto year = number(text, pos, 9);
  if (!year) return std::unexpected(std::string(year.error()));
  if (auto dash = literal(text, pos, '-'); !dash) return std::unexpected(std::string(dash.error()));
  auto month = number(text, pos, 2);
  if (!month) return std::unexpected(std::string(month.error()));
  if (auto dash = literal(text, pos, '-'); !dash) return std::unexpected(std::string(dash.error()));
  auto day = number(text, pos, 2);
  if (!day) return std::unexpected(std::string(day.error()));
  if (pos != text.size()) return std::unexpected(std::string(kTrailing));
  const std::int64_t y = negative ? -*year : *year;
  // The month is tested before days_in_month is called, because the conditions run in order and
  // that call needs a valid month.
  if (y < kMinYear || y > kMaxYear || *month < 1 || *month > 12 || *day < 1 ||
      *day > days_in_month(y, static_cast<unsigned>(*month))) {
    return std::unexpected(std::string(kOutOfRange));
  }
  return CalendarDate{y, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
}

std::expected<CalendarDate, std::string> add_days(CalendarDate date, std::int64_t days) {
  constexpr std::int64_t kSpan = 400LL * 1000 * 366;  // far beyond the range, far below overflow
  if (days > kSpan || days < -kSpan) return std::unexpected(std::string(kOutOfRange));
  const CalendarDate moved = civil_from_days(days_from_civil(date.year, date.month, date.day) + days);
  if (moved.year < kMinYear || moved.year > kMaxYear) return std::unexpected(std::string(kOutOfRange));
  return moved;
}

std::string format_journey_date(const CalendarDate& date) {
  if (date.year >= 0 && date.year <= 9999) return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  // The width of 5 includes the sign, so year -5 is written "-0005" and year 10000 "+10000".
  return fmt::format("{:+05}-{:02}-{:02}", date.year, date.month, date.day);
}

}  // namespace fellgrove::journey
