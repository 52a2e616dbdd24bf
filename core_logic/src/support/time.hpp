#pragma once
// Time formats of the system: RFC 3339 in UTC with "+00:00" (as the engine writes it), parsing
// of any RFC 3339 instant, local timestamps for log lines, and durations in milliseconds.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fellgrove::timefmt {

using Clock = std::chrono::system_clock;
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

enum class Fraction { None = 0, Millis = 3, Micros = 6, Nanos = 9 };

// "2026-12-15T03:17:00+00:00", or with 3, 6 or 9 fraction digits before the offset.
std::string format_rfc3339_utc(Instant instant, Fraction fraction = Fraction::None);

// format_rfc3339_utc with the fewest fraction digits (none, 3, 6 or 9) that show the instant
// exactly; before 1970 too, where the fraction counts up from the second before.
std::string format_rfc3339_utc_shortest(Instant instant);

// Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" ("t", "z" and a blank in place of
// "T" accepted); leap seconds and out-of-range fields are refused.
std::optional<Instant> parse_rfc3339(std::string_view text);

Instant now();

// Local wall-clock time formatted "%Y-%m-%d %H:%M:%S".
std::string local_timestamp(Instant instant);
std::string local_timestamp_now();

// The duration in milliseconds with exactly three decimals, then " ms" ("1.235 ms").
std::string format_duration_ms(std::chrono::nanoseconds duration);

}  // namespace fellgrove::timefmt
