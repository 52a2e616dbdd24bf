/*
 * Pins the built-in world timeline to exact values: ids and their order, column limits, tallies,
 * addresses and serialised attribute objects. Records from world_timeline_records feed both
 * classify_timeline_records and world_timeline_structure, while small hand-made records reach edge
 * cases the built-in list does not contain. Adding, removing or retyping a built-in record shifts
 * several expectations at once, since the sizes, quantities and per-column tallies all depend on
 * the list. The tests share no mutable state, so their order does not matter.
 */
#include "boot/world_timeline_seed.hpp"

#include <limits>
#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/embedded_file.hpp"
#include "support/text.hpp"

namespace fellgrove::embedded {
std::span<const EmbeddedFile> dimension_files();
}

namespace fellgrove {
namespace {

using nlohmann::json;

// Returns a reference into `records`, so the vector must outlive the result. An unknown id records
// a non-fatal failure and yields an empty static record, which leaves the caller with something
// valid to refer to.
const SeedRecord& by_id(const std::vector<SeedRecord>& records, std::string_view id) {
  for (const auto& r : records) {
    if (r.id == id) return r;
  }
  ADD_FAILURE() << "no record " << id;
  static const SeedRecord none;
  return none;
}

// Sets just the fields that classification and structure building are tested on; the others keep
// their defaults. The key is derived from the id, "x" giving "x label", so a label can be traced
// back to its record.
SeedRecord timeline_record(std::string id, std::string type, std::string kind, json attributes) {
  SeedRecord r;
  r.id = std::move(id);
  r.element_type = std::move(type);
  r.kind = std::move(kind);
  r.key = r.id + " label";
  r.attributes = std::move(attributes);
  return r;
}

TEST(WorldTimelineRecords, IdsAndTypesInListOrder) {
  const std::vector<std::string> ids = {
      "EVT-BigBang", "FRM-EarlyUniverse", "EVT-MilkyWayFormation", "EVT-FirstStars", "FRM-SolarSystemFormation",
      "EVT-EarthForms", "EVT-HeavyBombardment", "EVT-FirstLife", "EVT-GreatOxygenation", "EVT-EukaryotesEmerge",
      "EVT-MulticellularLife", "EVT-CambrianExplosion", "FRM-Devonian", "EVT-PermianExtinction",
      "FRM-JurassicPeriod", "EVT-FirstFlowers", "EVT-DinoExtinction", "EVT-FirstPrimates", "EVT-FireUse",
      "EVT-FirstHumans", "EVT-LastGlacialMaximum", "EVT-CaveArt", "EVT-AgricultureOrigin", "EVT-GobekliTepe",
      "EVT-WritingInvented", "FRM-BronzeAge", "EVT-Pyramids", "EVT-CaesarAssassination", "FRM-RomanEmpire",
      "EVT-CommonEraStart", "EVT-FallOfRome", "EVT-MagnaCarta", "FRM-Renaissance", "EVT-PrintingPress",
      "EVT-AtlanticVoyage", "EVT-Telescope", "EVT-USDeclaration", "FRM-IndustrialRevolution", "EVT-Electricity",
      "EVT-FirstFlight", "FRM-WW1", "FRM-WW2", "EVT-DNA", "EVT-Sputnik", "EVT-MoonLanding", "EVT-UnixEpoch",
      "EVT-BerlinWallFall", "EVT-HumanGenome", "EVT-WorldWideWeb", "EVT-ISS", "EVT-Y2K", "EVT-iPhoneLaunch",
      "EVT-BitcoinGenesis", "EVT-SpaceXFalcon", "EVT-JWST", "EVT-QuorvaneRadius", "EVT-Problem2038",
      "EVT-LunarBase2045", "EVT-MarsColony2060", "EVT-NewYear3000", "EVT-AndromedaMerger"};
  // An "FRM-" id is enough to tell a Frame, but "EVT-" covers two types, so the events have to be
  // named. What is left is a Moment: 61 - 10 - 18 = 33.
  const std::set<std::string> events = {
      "EVT-MilkyWayFormation", "EVT-HeavyBombardment", "EVT-GreatOxygenation", "EVT-CambrianExplosion",
      "EVT-LastGlacialMaximum", "EVT-CaveArt", "EVT-GobekliTepe", "EVT-Pyramids", "EVT-MoonLanding",
      "EVT-UnixEpoch", "EVT-HumanGenome", "EVT-WorldWideWeb", "EVT-ISS", "EVT-Y2K", "EVT-BitcoinGenesis",
      "EVT-QuorvaneRadius", "EVT-Problem2038", "EVT-NewYear3000"};
  const auto records = world_timeline_records();
  // Has to be fatal: the loop indexes both lists by `i` and would read past the end of a shorter
  // `records`.
  ASSERT_EQ(records.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(records[i].id, ids[i]);
    EXPECT_LE(records[i].id.size(), 24u);
    const std::string expected_type =
        ids[i].starts_with("FRM-") ? "Frame" : (events.contains(ids[i]) ? "Event" : "Moment");
    EXPECT_EQ(records[i].element_type, expected_type);
  }
  // A second build has to equal the first, which would expose hidden state or a value that varies
  // between calls.
  EXPECT_EQ(world_timeline_records(), records);
}

TEST(WorldTimelineRecords, EveryRowMeetsTheColumnRules) {
  const auto records = world_timeline_records();
  std::map<std::string, int> types, creators, kinds;
  std::set<std::string> icons;
  // These six events have Finish equal to Start, as a Moment does; the other twelve must have a
  // Finish that differs.
  const std::set<std::string> instantaneous_events = {"EVT-MoonLanding", "EVT-UnixEpoch", "EVT-Y2K",
                                                      "EVT-BitcoinGenesis", "EVT-Problem2038", "EVT-NewYear3000"};
  std::int64_t previous_start = std::numeric_limits<std::int64_t>::min();
  std::set<std::int64_t> starts;
  for (const SeedRecord& r : records) {
    SCOPED_TRACE(r.id);
    ++types[r.element_type];
    ++creators[r.created_by];
    ++kinds[r.kind];
    icons.insert(r.icon);
    const json& a = r.attributes;
    ASSERT_EQ(a.size(), 5u);
    const auto start = a.at("Start").get<std::int64_t>();
    const auto finish = a.at("Finish").get<std::int64_t>();
    EXPECT_EQ(a.at("Duration").get<std::int64_t>(), finish - start);
    const bool instant = r.element_type == "Moment" || instantaneous_events.contains(r.id);
    EXPECT_EQ(finish == start, instant);
    EXPECT_EQ(r.path, "MMT:" + std::to_string(start));
    EXPECT_GE(r.key.size(), 3u);
    EXPECT_LE(r.key.size(), 30u);
    const std::string label = a.at("Label");
    EXPECT_GE(label.size(), 3u);
    EXPECT_LE(label.size(), 32u);
    // One label departs from its key: "New Year 3000" is labelled with a 32-character phrase that
    // exactly fills the limit above.
    EXPECT_EQ(label == r.key, r.id != "EVT-NewYear3000");
    const std::string description = a.at("Description");
    EXPECT_GE(description.size(), 10u);
    EXPECT_LE(description.size(), 52u);
    // This description is a bare date, "1776-07-04", with no full stop; its 10 characters also sit
    // right on the lower bound.
    if (r.id != "EVT-USDeclaration") {
      EXPECT_TRUE(description.ends_with('.')) << description;
    }
    // This frame starts at -6627096000 but is listed after the declaration record at -6106032000.
    // previous_start still drops to the frame's Start, so the next record is compared with that
    // lower value.
    if (r.id != "FRM-IndustrialRevolution") {
      EXPECT_GE(start, previous_start) << "list runs by Start";
    }
    previous_start = start;
    // The Early Universe frame begins at the same second as the Big Bang record. No other Start
    // may repeat, so this pair is the only place where the built-in list can produce an ordinal
    // above 1.
    if (r.id != "FRM-EarlyUniverse") {
      EXPECT_TRUE(starts.insert(start).second) << "shared Start";
    }
  }
  // Each tally adds up to the 61 records, here 33 + 18 + 10. Comparing whole maps also catches a
  // misspelt value, which would appear as an extra entry.
  EXPECT_EQ(types, (std::map<std::string, int>{{"Moment", 33}, {"Event", 18}, {"Frame", 10}}));
  EXPECT_EQ(creators, (std::map<std::string, int>{
                          {"History", 51}, {"Technology", 4}, {"Future", 4}, {"Finance", 1}, {"Company", 1}}));
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"Biology", 12}, {"Space", 8}, {"Politics", 8}, {"History", 6},
                                               {"Technology", 5}, {"Cosmology", 3}, {"Astronomy", 3},
                                               {"Prehistory", 3}, {"Culture", 3}, {"SciFi", 3},
                                               {"Architecture", 2}, {"Computing", 1}, {"Internet", 1},
                                               {"Crypto", 1}, {"Milestone", 1}, {"Bug", 1}}));
  EXPECT_EQ(icons, (std::set<std::string>{
                       "activity", "alert-octagon", "alert-triangle", "anchor", "aperture", "arrow-down-circle",
                       "book", "bug", "calendar", "circle", "codesandbox", "columns", "compass", "currency-bitcoin",
                       "edit-2", "eye", "feather", "file-text", "flame", "git-branch", "gitlab", "globe", "grid",
                       "image", "layout", "map", "moon", "more-vertical", "rocket", "send", "settings", "shield",
                       "skull", "smartphone", "snowflake", "sparkles", "star", "sun", "target", "terminal",
                       "triangle", "user", "wind", "x-octagon", "zap"}));
  EXPECT_EQ(by_id(records, "EVT-USDeclaration").attributes.at("Description"), "1776-07-04");
  EXPECT_EQ(by_id(records, "EVT-NewYear3000").attributes.at("Label"), "Welcome to the World of Tomorrow");
}

// Checks rows against literal numbers, so a change in the date arithmetic shows up here. The Big
// Bang Start, for example, is (-13800000000 - 1970) * 31557600 = -435494942168472000, and
// 2147483647 is the largest signed 32-bit second count.
TEST(WorldTimelineRecords, SelectedRowsAsFixed) {
  struct Row {
    const char* id;
    const char* type;
    const char* created_by;
    const char* kind;
    const char* icon;
    const char* key;
    std::int64_t start, finish;
    // The letter follows the kind, not created_by: in these rows Technology and Computing give D,
    // Internet gives V and the rest give A. The 2038 record is created by "Technology" but has the
    // kind "Bug", so it lands in A.
    const char* address;
  };
  const Row rows[] = {
      {"EVT-BigBang", "Moment", "History", "Cosmology", "sparkles", "The Big Bang", -435494942168472000,
       -435494942168472000, "[1][A][-435494942168472000.0.1]"},
      {"FRM-EarlyUniverse", "Frame", "History", "Cosmology", "activity", "Early Universe Era", -435494942168472000,
       -410248862168472000, "[1][A][-435494942168472000.0.2]"},
      {"EVT-MilkyWayFormation", "Event", "History", "Astronomy", "more-vertical", "Milky Way Formation",
       -429183422168472000, -416560382168472000, "[1][A][-429183422168472000.0.1]"},
      {"EVT-USDeclaration", "Moment", "History", "Politics", "file-text", "US Declaration of Independence",
       -6106032000, -6106032000, "[1][A][-6106032000.0.1]"},
      {"FRM-IndustrialRevolution", "Frame", "History", "Technology", "settings", "Industrial Revolution",
       -6627096000, -4102488000, "[1][D][-6627096000.0.1]"},
      {"EVT-MoonLanding", "Event", "History", "Space", "moon", "Apollo 11 Moon Landing", -14159040, -14159040,
       "[1][A][-14159040.0.1]"},
      {"EVT-UnixEpoch", "Event", "Technology", "Computing", "terminal", "Unix Epoch", 0, 0, "[1][D][0.0.1]"},
      {"EVT-WorldWideWeb", "Event", "Technology", "Internet", "globe", "World Wide Web Goes Public", 681436800,
       736128000, "[1][V][681436800.0.1]"},
      {"EVT-BitcoinGenesis", "Event", "Finance", "Crypto", "currency-bitcoin", "Bitcoin Genesis Block", 1230940800,
       1230940800, "[1][A][1230940800.0.1]"},
      {"EVT-QuorvaneRadius", "Event", "Company", "Milestone", "target", "Quorvane Radius", 1704067200, 1735689600,
       "[1][A][1704067200.0.1]"},
      {"EVT-Problem2038", "Event", "Technology", "Bug", "bug", "Year 2038 Problem", 2147483647, 2147483647,
       "[1][A][2147483647.0.1]"},
      {"EVT-NewYear3000", "Event", "Future", "SciFi", "rocket", "New Year 3000", 32504328000, 32504328000,
       "[1][A][32504328000.0.1]"},
      {"EVT-AndromedaMerger", "Moment", "Future", "Space", "aperture", "Milky Way / Andromeda Merger",
       142009137831528000, 142009137831528000, "[1][A][142009137831528000.0.1]"},
  };
  const auto records = world_timeline_records();
  const auto addresses = classify_timeline_records(records);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    const SeedRecord& r = by_id(records, row.id);
    EXPECT_EQ(r.element_type, row.type);
    EXPECT_EQ(r.created_by, row.created_by);
    EXPECT_EQ(r.kind, row.kind);
    EXPECT_EQ(r.icon, row.icon);
    EXPECT_EQ(r.key, row.key);
    EXPECT_EQ(r.attributes.at("Start"), row.start);
    EXPECT_EQ(r.attributes.at("Finish"), row.finish);
    EXPECT_EQ(addresses.at(row.id), row.address);
  }
  // Seven addresses lie outside letter A, matching the kind tallies: five Technology, one
  // Computing and one Internet.
  std::size_t not_a = 0;
  for (const auto& [id, address] : addresses) not_a += address.find("[1][A]") != 0;
  EXPECT_EQ(not_a, 7u);
}

// Guards a value kept in two places, the constant and the embedded YAML. If either changes alone,
// this test fails.
TEST(WorldTimelineRecords, PathPrefixIsTheMomentTypePrefixOfTheTimeDimension) {
  std::string_view time_yaml;
  for (const EmbeddedFile& file : embedded::dimension_files()) {
    if (file.path == "Time.YAML") time_yaml = file.bytes;
  }
  // The four-space indent is part of the search, so re-indenting the YAML breaks this test. If
  // "Time.YAML" is not among the files, the search finds nothing and the assertion below stops the
  // test before substr is reached.
  const auto moment = time_yaml.find("    Moment:");
  ASSERT_NE(moment, std::string_view::npos);
  const auto prefix = time_yaml.find("Prefix:", moment);
  ASSERT_NE(prefix, std::string_view::npos);
  // When no newline follows the prefix, find gives npos and substr clamps the length, so a last
  // line works too.
  const auto line = text::trim(time_yaml.substr(prefix, time_yaml.find('\n', prefix) - prefix));
  EXPECT_EQ(line, fmt::format("Prefix: \"{}\"", kMomentTypePrefix));
}

TEST(WorldTimelineRoot, HasTheSixTimelineAttributes) {
  const SeedRecord root = world_timeline_root();
  EXPECT_EQ(root.id, "TLN-1");
  EXPECT_EQ(root.element_type, "Timeline");
  EXPECT_EQ(root.path, "[1]");
  EXPECT_EQ(root.created_by, "Timeline");
  EXPECT_EQ(root.kind, "Timeline");
  EXPECT_EQ(root.icon, "clock");
  EXPECT_EQ(root.key, "World Time");
  // nlohmann::json keeps object keys sorted by default, so the dumped text does not depend on the
  // order in which attributes were set.
  EXPECT_EQ(root.attributes.dump(),
            R"({"Alias":"world","BranchMoment":0,"Label":"World Time","ParentTimelineID":0,"Status":"active","TimelineID":1})");
}

// The ordinal counts records with the same letter and Start in list order: a and c share A and 5
// and get 1 and 2, while b, in D, begins at 1. A Start that is not an integer within the signed
// 64-bit range counts as 0, so g, h and i (a string, an oversized number, a non-object) become
// ordinals 1, 2 and 3 under A and 0.
TEST(TimelineClassification, AddressesFollowLetterStartAndOrdinal) {
  // Kinds are matched case-sensitively: "technology" falls to A where "Technology" gives D. The
  // Alarm, Timeline and COLOR records get no address at all. The last Start is written as a
  // subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  const std::vector<SeedRecord> records = {
      timeline_record("a", "Moment", "History", {{"Start", 5}}),
      timeline_record("b", "Event", "Technology", {{"Start", 5}}),
      timeline_record("c", "Frame", "History", {{"Start", 5}}),
      timeline_record("d", "Moment", "technology", {{"Start", 7}}),
      timeline_record("e", "Moment", "Virtual", {{"Start", 12.5}}),
      timeline_record("f", "Moment", "Computing", json::object()),
      timeline_record("g", "Moment", "History", {{"Start", "9"}}),
      timeline_record("h", "Event", "History", {{"Start", 18446744073709551615u}}),
      timeline_record("i", "Moment", "History", json::array()),
      timeline_record("j", "Alarm", "History", {{"Start", 1}}),
      timeline_record("k", "Timeline", "History", {{"Start", 1}}),
      timeline_record("l", "COLOR", "History", {{"Start", 1}}),
      timeline_record("m", "Moment", "History", {{"Start", -9223372036854775807 - 1}}),
  };
  const auto addresses = classify_timeline_records(records);
  const std::map<std::string, std::string> expected = {
      {"a", "[1][A][5.0.1]"},  {"b", "[1][D][5.0.1]"},  {"c", "[1][A][5.0.2]"},
      {"d", "[1][A][7.0.1]"},  {"e", "[1][V][0.0.1]"},  {"f", "[1][D][0.0.1]"},
      {"g", "[1][A][0.0.1]"},  {"h", "[1][A][0.0.2]"},  {"i", "[1][A][0.0.3]"},
      {"m", "[1][A][-9223372036854775808.0.1]"}};
  const std::map<std::string, std::string> got(addresses.begin(), addresses.end());
  EXPECT_EQ(got, expected);
}

TEST(TimelineStructure, PlacesEveryTimelineRecordUnderItsAddress) {
  const auto records = world_timeline_records();
  const json structure = world_timeline_structure(records);
  // The 61 records plus the "[1]" root and "_meta".
  EXPECT_EQ(structure.size(), 63u);
  // Keys sort by byte: "[1]" is a prefix of every address and so comes first, while '_' ranks
  // after '[' and puts "_meta" last.
  EXPECT_EQ(structure.begin().key(), "[1]");
  EXPECT_EQ((--structure.end()).key(), "_meta");
  EXPECT_EQ(structure.at("[1]").dump(),
            R"({"IsTimeline":true,"aliases":["TIMELINE_1"],"ce":"nn","id":"TLN-1","label":"World Time","quantity":"61","type":"Timeline"})");
  EXPECT_EQ(structure.at("_meta").dump(), R"({"AddressingMode":"dual-prefix","IsTimeline":true,"TimelineID":1})");
  EXPECT_EQ(structure.at("[1][A][-435494942168472000.0.2]").dump(),
            R"({"ce":"nn","id":"FRM-EarlyUniverse","label":"Early Universe Era","quantity":"","type":"Frame"})");
  EXPECT_EQ(structure.at("[1][V][681436800.0.1]").at("id"), "EVT-WorldWideWeb");
}

TEST(TimelineStructure, OtherTypesAddNothingAndForeignTimelineRecordsCount) {
  // A record of another type leaves just the two fixed entries, and the quantity is the string "0"
  // rather than absent.
  const json empty = world_timeline_structure({timeline_record("x", "COLOR", "History", {{"Start", 1}})});
  EXPECT_EQ(empty.size(), 2u);
  EXPECT_EQ(empty.at("[1]").at("quantity"), "0");

  auto records = world_timeline_records();
  // The extra event raises the size from 63 to 64 and the quantity from 61 to 62; the alarm
  // changes neither. Its kind puts the event under V, where Start 3 is new, hence ordinal 1.
  records.push_back(timeline_record("EVT-Extra", "Event", "Internet", {{"Start", 3}}));
  records.push_back(timeline_record("ALM-1", "Alarm", "History", {{"TriggerAt", 5}}));
  const json structure = world_timeline_structure(records);
  EXPECT_EQ(structure.size(), 64u);
  EXPECT_EQ(structure.at("[1]").at("quantity"), "62");
  EXPECT_EQ(structure.at("[1][V][3.0.1]").at("label"), "EVT-Extra label");
}

}  // namespace
}  // namespace fellgrove
