/*
 * Converts between nanosecond instants and text. Writing splits an instant into a UTC date and a
 * time of day; parsing walks the string by fixed positions up to the seconds, then by a moving
 * index through fraction and offset, and hands back nothing at the first mismatch. Only the local
 * timestamps depend on the time zone of the process.
 */
#include "support/time.hpp"

#include <ctime>

#include <fmt/format.h>

namespace fellgrove::timefmt {

namespace {

using namespace std::chrono;

// Reads exactly `count` ASCII digits at `pos`, with no sign or blank allowed. The range check
// comes first, so callers may pass a position past the end; `out` changes only on success.
bool read_digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > text.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

std::string format_rfc3339_utc(Instant instant, Fraction fraction) {
  // floor rounds towards the past, so the time of day is never negative. 250 ms before the epoch
  // gives 1969-12-31 and 23:59:59.750.
  const auto day = floor<days>(instant);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> tod{instant - day};
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                tod.hours().count(), tod.minutes().count(), tod.seconds().count());
  const auto nanos = tod.subseconds().count();
  // The divisions cut digits off and do not round: 999,999,999 ns shows as .999 in milliseconds,
  // so the seconds never need a carry.
  switch (fraction) {
    case Fraction::None: break;
    case Fraction::Millis: out += fmt::format(".{:03}", nanos / 1'000'000); break;
    case Fraction::Micros: out += fmt::format(".{:06}", nanos / 1'000); break;
    case Fraction::Nanos: out += fmt::format(".{:09}", nanos); break;
  }
  out += "+00:00";
  return out;
}

std::string format_rfc3339_utc_shortest(Instant instant) {
  auto nanos = (instant.time_since_epoch() % seconds(1)).count();
  // The remainder of a negative count is negative or zero: -250,000,000 becomes 750,000,000, the
  // same fraction that the floor in format_rfc3339_utc produces.
  if (nanos < 0) nanos += 1'000'000'000;
  Fraction fraction = Fraction::Nanos;
  // Tested from coarse to fine, since a whole number of milliseconds is also a whole number of
  // microseconds.
  if (nanos == 0) {
    fraction = Fraction::None;
  } else if (nanos % 1'000'000 == 0) {
    fraction = Fraction::Millis;
  } else if (nanos % 1'000 == 0) {
    fraction = Fraction::Micros;
  }
  return format_rfc3339_utc(instant, fraction);
}

std::optional<Instant> parse_rfc3339(std::string_view text) {
  int year = 0, month = 0, day_of_month = 0, hour = 0, minute = 0, second = 0;
  // The size test stands before the first index past the year; from there on positions up to 18
  // are in range.
  if (!read_digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !read_digits(text, 5, 2, month) ||
      text[7] != '-' || !read_digits(text, 8, 2, day_of_month)) {
    return std::nullopt;
  }
  const char sep = text[10];
  if (sep != 'T' && sep != 't' && sep != ' ') return std::nullopt;
  if (!read_digits(text, 11, 2, hour) || text[13] != ':' || !read_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are read but dropped, so longer fractions are cut to the
      // nanosecond.
      if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return std::nullopt;
    // Scales a short fraction to nanoseconds: ".5" gives 5, then eight multiplications by ten make
    // 500,000,000.
    for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
  }
  int offset_minutes = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    int oh = 0, om = 0;
    if (!read_digits(text, pos + 1, 2, oh) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !read_digits(text, pos + 4, 2, om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset_minutes = sign * (oh * 60 + om);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Anything left after the offset makes the text invalid.
  if (pos != text.size()) return std::nullopt;

  const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day_of_month)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto local = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} + nanoseconds{nanos};
  // The offset is how far local time is ahead of UTC, hence the subtraction: 22:47:05-04:30 is 270
  // minutes later in UTC, 03:17:05 the next day.
  return Instant{local - minutes{offset_minutes}};
}

Instant now() { return time_point_cast<nanoseconds>(Clock::now()); }

std::string local_timestamp(Instant instant) {
  const std::time_t seconds_since_epoch = Clock::to_time_t(time_point_cast<Clock::duration>(instant));
  std::tm local{};
  // localtime_r fills the caller's own struct, so concurrent calls do not share a result buffer.
  localtime_r(&seconds_since_epoch, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

std::string local_timestamp_now() { return local_timestamp(now()); }

std::string format_duration_ms(std::chrono::nanoseconds duration) {
  // Whole seconds plus the nanosecond remainder, as the timing lines have always computed it.
  const auto whole_seconds = duration.count() / 1'000'000'000;
  const auto remainder = duration.count() % 1'000'000'000;
  const double millis = (static_cast<double>(remainder) / 1e9 + static_cast<double>(whole_seconds)) * 1000.0;
  return fmt::format("{:.3f} ms", millis);
}

}  // namespace fellgrove::timefmt
