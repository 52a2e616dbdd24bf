#pragma once
// The element fields that a seed derives from a `SeedRecord`, as plain data, ready for the
// element store to wrap and write: the address (a timeline address when the classification
// gives one), the topic, the metadata text and the time range. The store's own steps (the
// attribute envelope, the revision, the write) are not here. No state; safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "element/seed_record.hpp"

namespace fellgrove {

struct SeedTimeRange {
  std::int64_t start = 0;
  std::int64_t end = 0;

  friend bool operator==(const SeedTimeRange&, const SeedTimeRange&) = default;
};

struct SeedElementRow {
  std::string element_id;
  std::string element_type;
  std::string element_address;
  std::string element_topic;
  nlohmann::json attributes;  // goes into the attribute envelope unchanged
  std::string element_meta_data;
  std::optional<SeedTimeRange> time_range;

  friend bool operator==(const SeedElementRow&, const SeedElementRow&) = default;
};

// The time range of a record's element: "Alarm" from "TriggerAt"; "Event" and "Moment" from
// "Start" and "Finish" (else "End", else the start); "Frame" from "Start" and "End" only.
std::optional<SeedTimeRange> seed_time_range(const SeedRecord& record);

// The metadata the one-time local seed writes: the record's kind text for an "IAMStructure",
// else {"category":kind}.
std::string local_seed_meta_data(const SeedRecord& record);

// The metadata the reader's catalogue seed writes: the kind text for an "IAMStructure", else
// {"category":kind,"localOnly":true,"source":"veyrith-dataset"}.
std::string reader_seed_meta_data(const SeedRecord& record);

// The element the one-time local seed writes for `record`; `timeline_addresses` is the
// classification of the whole gathered list (see world_timeline_seed.hpp).
SeedElementRow local_seed_element_row(const SeedRecord& record,
                                      const std::unordered_map<std::string, std::string>& timeline_addresses);

}  // namespace fellgrove
