/*
 * Checks how a seed record becomes an element row, first with small handmade records and then with
 * the real timeline list. The handmade ones share fixed texts and differ in type and attributes,
 * so a case shows just the rule it is about. The timeline test runs classification and row
 * building together, as the addresses of the one are the input of the other.
 */
#include "boot/seed_element_row.hpp"

#include <gtest/gtest.h>

#include "boot/world_timeline_seed.hpp"

namespace fellgrove {
namespace {

using nlohmann::json;

// The fixed texts all differ, so a row field filled from the wrong record field shows up. A braced
// list of name and value pairs arrives as a JSON object: {{"Start", -5}} is {"Start":-5}.
SeedRecord record(std::string type, json attributes) {
  SeedRecord r;
  r.id = "R-1";
  r.element_type = std::move(type);
  r.path = "Some/Path";
  r.created_by = "Creator";
  r.kind = "Kind";
  r.attributes = std::move(attributes);
  return r;
}

TEST(SeedTimeRange, FollowsTheTypeAndTheIntegerMembers) {
  struct Case {
    const char* name;
    SeedRecord record;
    std::optional<SeedTimeRange> range;
  };
  // The cases without a range must give nullopt, not a range of zeros. 18446744073709551615 is the
  // largest unsigned 64-bit value and does not fit the signed type of the range, so that start
  // counts as absent.
  const Case cases[] = {
      {"event start and end", record("Event", {{"Start", 100}, {"End", 200}}), SeedTimeRange{100, 200}},
      {"finish wins over end", record("Event", {{"Start", 100}, {"End", 200}, {"Finish", 150}}),
       SeedTimeRange{100, 150}},
      {"a text finish makes end the start", record("Event", {{"Start", 100}, {"End", 200}, {"Finish", "150"}}),
       SeedTimeRange{100, 100}},
      {"moment with start only", record("Moment", {{"Start", -5}}), SeedTimeRange{-5, -5}},
      {"moment with a fractional start", record("Moment", {{"Start", 2.5}, {"Finish", 3}}), std::nullopt},
      {"start beyond the signed range", record("Moment", {{"Start", 18446744073709551615u}}), std::nullopt},
      {"frame with start and finish only", record("Frame", {{"Start", 1}, {"Finish", 2}}), std::nullopt},
      {"frame with start and end", record("Frame", {{"Start", 1}, {"End", 2}}), SeedTimeRange{1, 2}},
      {"alarm", record("Alarm", {{"TriggerAt", 5}}), SeedTimeRange{5, 5}},
      {"alarm without trigger", record("Alarm", {{"Start", 5}}), std::nullopt},
      {"types compare with case", record("event", {{"Start", 1}}), std::nullopt},
      {"other types", record("Timeline", {{"Start", 1}}), std::nullopt},
      {"attributes not an object", record("Event", json::array({1, 2})), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seed_time_range(c.record), c.range);
  }
}

TEST(SeedElementRow, MetadataAndAddressAsTheSeedsWriteThem) {
  SeedRecord path = record("ORLStudyPath", {{"PathID", "p"}});
  path.kind = "StudyPath";
  EXPECT_EQ(local_seed_meta_data(path), R"({"category":"StudyPath"})");
  EXPECT_EQ(reader_seed_meta_data(path), R"({"category":"StudyPath","localOnly":true,"source":"veyrith-dataset"})");
  SeedRecord structure = record("IAMStructure", json::object());
  structure.kind = R"({"book":"text","iam_type":"ACIMBookSequence"})";
  EXPECT_EQ(local_seed_meta_data(structure), structure.kind);
  EXPECT_EQ(reader_seed_meta_data(structure), structure.kind);

  // With an empty address map the row has to fall back to the record's path.
  const SeedElementRow row = local_seed_element_row(path, {});
  EXPECT_EQ(row.element_id, "R-1");
  EXPECT_EQ(row.element_type, "ORLStudyPath");
  EXPECT_EQ(row.element_address, "Some/Path");
  EXPECT_EQ(row.element_topic, "Creator");
  EXPECT_EQ(row.attributes, path.attributes);
  EXPECT_FALSE(row.time_range.has_value());
}

TEST(SeedElementRow, TimelineRecordsAreStoredUnderTheirTimelineAddress) {
  const auto records = world_timeline_records();
  const auto addresses = classify_timeline_records(records);
  const SeedElementRow big_bang = local_seed_element_row(records[0], addresses);
  // The parts are timeline 1, letter A for the kind "Cosmology", the start in seconds, and ordinal
  // 1 as the first record with that letter and start.
  EXPECT_EQ(big_bang.element_address, "[1][A][-435494942168472000.0.1]");
  EXPECT_EQ(big_bang.element_meta_data, R"({"category":"Cosmology"})");
  // An instant has Finish equal to Start, so its range ends where it starts.
  EXPECT_EQ(big_bang.time_range, (SeedTimeRange{-435494942168472000, -435494942168472000}));
  // Frames carry Finish, not End, so they get no time range.
  const SeedElementRow early = local_seed_element_row(records[1], addresses);
  EXPECT_FALSE(early.time_range.has_value());
}

}  // namespace
}  // namespace fellgrove
