#pragma once
// The calendar dates of the journey model: a cohort date read with the pattern "%Y-%m-%d" and a
// week's meeting date, the cohort's start plus whole days. Days are counted on the proleptic
// Gregorian calendar; years run from -262143 to 262142, the range of the dates the program
// writes. Pure functions.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace fellgrove::journey {

struct CalendarDate {
  std::int64_t year = 0;
  unsigned month = 1;
  unsigned day = 1;

  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The date, or why the text is none: "input contains invalid characters", "premature end of
// input", "trailing input", "input is out of range" (a day the month does not have).
std::expected<CalendarDate, std::string> parse_journey_date(std::string_view text);

// `date` plus `days`, or none when the result leaves the calendar's range.
std::expected<CalendarDate, std::string> add_days(CalendarDate date, std::int64_t days);

// "YYYY-MM-DD": a four-digit year (a sign before one outside 0 to 9999), two-digit month and day.
std::string format_journey_date(const CalendarDate& date);

}  // namespace fellgrove::journey
