#pragma once
// The built-in world timeline (timeline 1): 61 "Moment", "Event" and "Frame" seed records from
// the beginning of the universe to the far future, the "Timeline" root record "TLN-1", the
// classification of timeline records into timeline addresses ("[1][A][Start.0.ordinal]"), and
// the attribute object of the addressing structure "IAM-TIMELINE-1". Builders only: they read
// and write nothing, keep no state, cannot fail, and may run on any thread.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/seed_record.hpp"

namespace fellgrove {

// The id prefix of the "Moment" type in the Time dimension; every timeline record's path is
// this prefix, ":" and its Start.
inline constexpr std::string_view kMomentTypePrefix = "MMT";

// Seconds from 1970-01-01T00:00:00Z to the start of calendar year `year` counted in Julian
// years of 365.25 days (years before the common era negative: 44 BCE is -44).
constexpr std::int64_t timeline_seconds_of_year(std::int64_t year) { return (year - 1970) * 31557600; }

// The exact UTC second of a proleptic Gregorian date and time.
constexpr std::int64_t timeline_seconds_of_instant(int year, unsigned month, unsigned day, int hour, int minute,
                                                   int second) {
  // Days from the civil date (H. Hinnant's algorithm), exact for every year.
  const std::int64_t y = static_cast<std::int64_t>(year) - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = month > 2 ? month - 3 : month + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

std::vector<SeedRecord> world_timeline_records();

SeedRecord world_timeline_root();

// Element id -> timeline address, for the records of type "Event", "Frame" or "Moment".
std::unordered_map<std::string, std::string> classify_timeline_records(const std::vector<SeedRecord>& records);

nlohmann::json world_timeline_structure(const std::vector<SeedRecord>& records);

}  // namespace fellgrove
