/*
 * Holds the world timeline as a constant table and turns it into seed records, timeline addresses
 * and a structure object. world_timeline_records copies the table rows into records, and
 * world_timeline_root makes the separate record of the timeline they belong to.
 * classify_timeline_records gives each timed record an address made of its domain letter, its
 * start and a running number. world_timeline_structure calls it on the same list and files an
 * entry for each timed record under that address. Addresses depend on list order, so the same
 * records have to be passed in the same order to get the same result.
 */
#include "boot/world_timeline_seed.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "support/json_integer.hpp"

namespace fellgrove {

namespace {

// One table entry, before it is copied into a record. The views point at string literals, so the
// table owns no memory and can be a compile-time constant. Start and finish are in seconds, and
// finish is the same as start for an instant.
struct TimelineRow {
  std::string_view id;
  std::string_view type;
  std::string_view created_by;
  std::string_view kind;
  std::string_view icon;
  std::string_view key;
  std::string_view label;  // empty: the key
  std::string_view description;
  std::int64_t start;
  std::int64_t finish;
};

// Short form for rows known only by year; negative years reach back to -13800000000, which gives
// the start -435494942168472000. Such values need 64 bits. The table is constexpr, so a signed
// overflow in this arithmetic would stop the build instead of giving a wrong start.
constexpr std::int64_t year(std::int64_t y) { return timeline_seconds_of_year(y); }
// Short form for rows with a known date. Parts of the time that are left out count as zero, so
// at(1969, 7, 21, 2, 56) means 02:56:00 and at(1953, 4, 25) means midnight.
constexpr std::int64_t at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return timeline_seconds_of_instant(y, mo, d, h, mi, s);
}

// A row that spans time, and one that marks an instant (Finish equals Start).
constexpr TimelineRow span(std::string_view id, std::string_view type, std::string_view created_by,
                           std::string_view kind, std::string_view icon, std::string_view key,
                           std::string_view description, std::int64_t start, std::int64_t finish) {
  // The empty braces leave the label empty, which makes the key serve as the label. A row whose
  // label differs from its key has to be written out in full, as "EVT-NewYear3000" is.
  return {id, type, created_by, kind, icon, key, {}, description, start, finish};
}
constexpr TimelineRow point(std::string_view id, std::string_view type, std::string_view created_by,
                            std::string_view kind, std::string_view icon, std::string_view key,
                            std::string_view description, std::int64_t start) {
  // Passing start twice is what makes the duration 0 later on. The type is still free: the Moon
  // landing is an instant but has the type "Event".
  return {id, type, created_by, kind, icon, key, {}, description, start, start};
}

// These texts must match the ones in is_timeline_type and seed_time_range exactly, case included.
// A row typed "event" would get neither a timeline address nor a time range.
constexpr std::string_view M = "Moment", E = "Event", F = "Frame";
// Used as the creator of a row, which becomes the element topic. It is separate from the kind
// "History" that some rows also have, and it plays no part in the domain letter.
constexpr std::string_view H = "History";

// Ordered by Start, except that the Declaration of Independence (1776) stands before the
// Industrial Revolution (1760), as it always has in this list.
constexpr TimelineRow kRows[] = {
    point("EVT-BigBang", M, H, "Cosmology", "sparkles", "The Big Bang", "The universe begins to expand.",
          year(-13800000000)),
    span("FRM-EarlyUniverse", F, H, "Cosmology", "activity", "Early Universe Era",
         "Matter cools and the first atoms form.", year(-13800000000), year(-13000000000)),
    span("EVT-MilkyWayFormation", E, H, "Astronomy", "more-vertical", "Milky Way Formation",
         "Our home galaxy gathers its first stars.", year(-13600000000), year(-13200000000)),
    point("EVT-FirstStars", M, H, "Cosmology", "star", "First Stars Ignite", "Early stars light up the cosmos.",
          year(-13400000000)),
    span("FRM-SolarSystemFormation", F, H, "Astronomy", "sun", "Solar System Formation",
         "The Sun and its planets condense from dust.", year(-4600000000), year(-4560000000)),
    point("EVT-EarthForms", M, H, "Astronomy", "globe", "Earth Forms", "A molten Earth takes shape.",
          year(-4540000000)),
    span("EVT-HeavyBombardment", E, H, "Space", "zap", "Late Heavy Bombardment",
         "Asteroids strike the inner planets.", year(-4100000000), year(-3800000000)),
    point("EVT-FirstLife", M, H, "Biology", "circle", "First Life", "Simple cells appear in the oceans.",
          year(-3700000000)),
    span("EVT-GreatOxygenation", E, H, "Biology", "wind", "Great Oxygenation Event",
         "Oxygen builds up in the atmosphere.", year(-2400000000), year(-2000000000)),
    point("EVT-EukaryotesEmerge", M, H, "Biology", "codesandbox", "Eukaryotes Emerge",
          "Cells with a nucleus appear.", year(-1800000000)),
    point("EVT-MulticellularLife", M, H, "Biology", "grid", "Multicellular Life",
          "Cells begin to live together as one.", year(-1200000000)),
    span("EVT-CambrianExplosion", E, H, "Biology", "git-branch", "Cambrian Explosion",
         "Animal life diversifies rapidly.", year(-539000000), year(-515000000)),
    span("FRM-Devonian", F, H, "Biology", "anchor", "Devonian Period", "The age of fishes.", year(-419000000),
         year(-359000000)),
    point("EVT-PermianExtinction", M, H, "Biology", "skull", "Permian Extinction",
          "The largest mass extinction on record.", year(-252000000)),
    span("FRM-JurassicPeriod", F, H, "Biology", "feather", "Jurassic Period",
         "Dinosaurs spread across the continents.", year(-201000000), year(-145000000)),
    point("EVT-FirstFlowers", M, H, "Biology", "sun", "First Flowers", "Flowering plants appear.",
          year(-130000000)),
    point("EVT-DinoExtinction", M, H, "Biology", "alert-octagon", "Dinosaur Extinction",
          "An impact ends the age of dinosaurs.", year(-66000000)),
    point("EVT-FirstPrimates", M, H, "Biology", "user", "First Primates", "Early primates live in the trees.",
          year(-55000000)),
    point("EVT-FireUse", M, H, "Prehistory", "flame", "Control of Fire", "Early humans learn to keep a fire.",
          year(-1000000)),
    point("EVT-FirstHumans", M, H, "Biology", "user", "First Modern Humans", "Homo sapiens appears in Africa.",
          year(-300000)),
    span("EVT-LastGlacialMaximum", E, H, "Prehistory", "snowflake", "Last Glacial Maximum",
         "Ice sheets reach their greatest extent.", year(-26000), year(-19000)),
    span("EVT-CaveArt", E, H, "Culture", "image", "Lascaux Cave Paintings", "Painted animals on cave walls.",
         year(-17000), year(-15000)),
    point("EVT-AgricultureOrigin", M, H, "Prehistory", "layout", "Origins of Farming",
          "People begin to sow and harvest.", year(-10000)),
    span("EVT-GobekliTepe", E, H, "Architecture", "columns", "Gobekli Tepe", "Stone pillars raised on a hilltop.",
         year(-9600), year(-8200)),
    point("EVT-WritingInvented", M, H, "Culture", "edit-2", "Invention of Writing",
          "Marks on clay begin to record speech.", year(-3200)),
    span("FRM-BronzeAge", F, H, "History", "shield", "Bronze Age", "Tools and weapons of bronze spread.",
         year(-3000), year(-1200)),
    span("EVT-Pyramids", E, H, "Architecture", "triangle", "Great Pyramid of Giza",
         "A royal tomb rises beside the Nile.", year(-2600), year(-2560)),
    point("EVT-CaesarAssassination", M, H, "Politics", "x-octagon", "Assassination of Caesar",
          "Julius Caesar is killed in Rome.", year(-44)),
    span("FRM-RomanEmpire", F, H, "Politics", "columns", "Roman Empire", "Rome rules the Mediterranean world.",
         year(-27), year(476)),
    point("EVT-CommonEraStart", M, H, "History", "calendar", "Start of the Common Era",
          "Year one of the common calendar.", year(1)),
    point("EVT-FallOfRome", M, H, "Politics", "alert-triangle", "Fall of Rome", "The western Roman Empire ends.",
          year(476)),
    point("EVT-MagnaCarta", M, H, "Politics", "file-text", "Magna Carta", "A charter limits the power of a king.",
          year(1215)),
    span("FRM-Renaissance", F, H, "Culture", "image", "The Renaissance", "Art and learning flourish in Europe.",
         year(1400), year(1600)),
    point("EVT-PrintingPress", M, H, "Technology", "book", "Printing Press",
          "Movable type speeds the spread of books.", year(1440)),
    point("EVT-AtlanticVoyage", M, H, "History", "map", "Columbus Crosses the Atlantic",
          "A voyage links Europe and the Americas.", year(1492)),
    point("EVT-Telescope", M, H, "Space", "eye", "Telescope Turned Skyward", "Lenses reveal moons around Jupiter.",
          year(1609)),
    point("EVT-USDeclaration", M, H, "Politics", "file-text", "US Declaration of Independence", "1776-07-04",
          at(1776, 7, 4, 8)),
    span("FRM-IndustrialRevolution", F, H, "Technology", "settings", "Industrial Revolution",
         "Machines and factories transform work.", year(1760), year(1840)),
    point("EVT-Electricity", M, H, "Technology", "zap", "Electric Power Stations",
          "Cities begin to light their streets.", year(1882)),
    point("EVT-FirstFlight", M, H, "Technology", "send", "First Powered Flight",
          "A powered aircraft leaves the ground.", at(1903, 12, 17, 15, 35)),
    span("FRM-WW1", F, H, "Politics", "alert-octagon", "First World War", "A global war centred on Europe.",
         at(1914, 7, 28), at(1918, 11, 11, 11)),
    span("FRM-WW2", F, H, "Politics", "alert-triangle", "Second World War", "The deadliest conflict in history.",
         at(1939, 9, 1), at(1945, 9, 2)),
    point("EVT-DNA", M, H, "History", "git-branch", "Structure of DNA", "The double helix is described.",
          at(1953, 4, 25)),
    point("EVT-Sputnik", M, H, "Space", "circle", "Sputnik 1 Launch", "The first artificial satellite orbits.",
          at(1957, 10, 4, 19, 28, 34)),
    point("EVT-MoonLanding", E, H, "Space", "moon", "Apollo 11 Moon Landing", "Humans land on the Moon.",
          at(1969, 7, 21, 2, 56)),
    point("EVT-UnixEpoch", E, "Technology", "Computing", "terminal", "Unix Epoch", "Time zero for Unix clocks.",
          at(1970, 1, 1)),
    point("EVT-BerlinWallFall", M, H, "Politics", "arrow-down-circle", "Fall of the Berlin Wall",
          "The wall dividing Berlin opens.", at(1989, 11, 9)),
    span("EVT-HumanGenome", E, H, "History", "gitlab", "Human Genome Project",
         "The human genetic code is mapped.", at(1990, 10, 1), at(2003, 4, 14)),
    span("EVT-WorldWideWeb", E, "Technology", "Internet", "globe", "World Wide Web Goes Public",
         "The web opens to everyone.", at(1991, 8, 6), at(1993, 4, 30)),
    span("EVT-ISS", E, H, "Space", "compass", "International Space Station", "A crewed laboratory in low orbit.",
         at(1998, 11, 20, 6, 40), at(2030, 1, 1)),
    point("EVT-Y2K", E, H, "History", "calendar", "Year 2000 Rollover", "Clocks roll over into a new millennium.",
          at(2000, 1, 1)),
    point("EVT-iPhoneLaunch", M, "Technology", "Technology", "smartphone", "iPhone Launch",
          "A touchscreen phone goes on sale.", at(2007, 6, 29)),
    point("EVT-BitcoinGenesis", E, "Finance", "Crypto", "currency-bitcoin", "Bitcoin Genesis Block",
          "The first block of a digital currency.", at(2009, 1, 3)),
    point("EVT-SpaceXFalcon", M, H, "Space", "rocket", "Reusable Rocket Landing", "A rocket booster lands upright.",
          at(2015, 12, 22, 1, 39)),
    point("EVT-JWST", M, H, "Space", "eye", "James Webb Telescope Launch", "An infrared telescope heads to space.",
          at(2021, 12, 25, 12, 20)),
    span("EVT-QuorvaneRadius", E, "Company", "Milestone", "target", "Quorvane Radius",
         "A milestone year for Quorvane.", at(2024, 1, 1), at(2025, 1, 1)),
    point("EVT-Problem2038", E, "Technology", "Bug", "bug", "Year 2038 Problem", "Signed 32-bit Unix time overflows.",
          at(2038, 1, 19, 3, 14, 7)),
    point("EVT-LunarBase2045", M, "Future", "SciFi", "moon", "Lunar Base Opens", "A permanent base on the Moon.",
          year(2045)),
    point("EVT-MarsColony2060", M, "Future", "SciFi", "globe", "First Mars Colony", "Settlers make a home on Mars.",
          year(2060)),
    {"EVT-NewYear3000", E, "Future", "SciFi", "rocket", "New Year 3000", "Welcome to the World of Tomorrow",
     "The world greets a new millennium.", year(3000), year(3000)},
    point("EVT-AndromedaMerger", M, "Future", "Space", "aperture", "Milky Way / Andromeda Merger",
          "Two galaxies begin to merge.", year(4500000000)),
};

// Decides which records get an address and a structure entry. "Timeline" is left out, so the root
// record is skipped when it is in the list and keeps its own path. "Alarm" is left out too,
// although seed_time_range gives it a range.
bool is_timeline_type(std::string_view type) { return type == "Event" || type == "Frame" || type == "Moment"; }

// Picks the middle part of the address from the kind alone; the creator is not looked at.
// "Internet" gives V and "Computing" gives D, while "Bug" and "Crypto" fall through to A, as does
// a kind that is not listed. A change here moves the affected records to other addresses. The
// returned views point at literals, so they can be kept as map keys.
std::string_view domain_letter(std::string_view kind) {
  if (kind == "Internet" || kind == "Virtual") return "V";
  if (kind == "Computing" || kind == "Technology") return "D";
  return "A";
}

// A start that is missing or no integer counts as 0 and not as an error. Such a record still gets
// an address, and shares the numbering of records with the same letter that really start at 0.
std::int64_t record_start(const nlohmann::json& attributes) {
  return json_integer_member<std::int64_t>(attributes, "Start").value_or(0);
}

}  // namespace

// Keeps the table order, on which the running numbers of the addresses depend. The texts are
// copied into the records, so a caller may change or move them without touching the table.
std::vector<SeedRecord> world_timeline_records() {
  std::vector<SeedRecord> records;
  records.reserve(std::size(kRows));
  for (const TimelineRow& row : kRows) {
    SeedRecord record;
    record.id = std::string(row.id);
    record.element_type = std::string(row.type);
    // This path is not unique: the Big Bang and the Early Universe Era start in the same second
    // and get the same one. The address from classify_timeline_records tells them apart and
    // replaces the path in local_seed_element_row.
    record.path = fmt::format("{}:{}", kMomentTypePrefix, row.start);
    record.created_by = std::string(row.created_by);
    record.kind = std::string(row.kind);
    record.icon = std::string(row.icon);
    record.key = std::string(row.key);
    // The label falls back to the key, so "The Big Bang" is both, while the row with the key "New
    // Year 3000" has the label "Welcome to the World of Tomorrow". Duration is derived here, so it
    // cannot drift from the two times, and is 0 for an instant. The end is stored as "Finish" for
    // all types, frames included.
    record.attributes = nlohmann::json::object({{"Label", row.label.empty() ? row.key : row.label},
                                      {"Start", row.start},
                                      {"Finish", row.finish},
                                      {"Duration", row.finish - row.start},
                                      {"Description", row.description}});
    records.push_back(std::move(record));
  }
  return records;
}

// The record of the timeline itself, which world_timeline_records does not include. Its path
// "[1]", its id "TLN-1" and its label are repeated in the root entry of world_timeline_structure,
// and its number 1 opens each address, so a change has to be made in all these places.
SeedRecord world_timeline_root() {
  SeedRecord record;
  record.id = "TLN-1";
  record.element_type = "Timeline";
  record.path = "[1]";
  record.created_by = "Timeline";
  record.kind = "Timeline";
  record.icon = "clock";
  record.key = "World Time";
  record.attributes = nlohmann::json::object({{"Label", "World Time"},
                                    {"TimelineID", 1},
                                    {"Alias", "world"},
                                    {"ParentTimelineID", 0},
                                    {"BranchMoment", 0},
                                    {"Status", "active"}});
  return record;
}

// Walks the list once and maps record ids to addresses. Records of other types are passed over and
// have no entry, which callers read as a sign to keep the record's own path. An empty list gives
// an empty map.
std::unordered_map<std::string, std::string> classify_timeline_records(const std::vector<SeedRecord>& records) {
  std::unordered_map<std::string, std::string> addresses;
  // Holds the last number given out for each pair of letter and start, so records that start
  // together but differ in letter are numbered apart.
  std::map<std::pair<std::string_view, std::int64_t>, std::uint64_t> ordinals;
  for (const SeedRecord& record : records) {
    if (!is_timeline_type(record.element_type)) continue;
    const std::int64_t start = record_start(record.attributes);
    const std::string_view letter = domain_letter(record.kind);
    // A new pair starts from 0 and is raised before use, so the first record gets 1. The Big Bang
    // and the Early Universe Era share the letter A and their start, so their addresses end in
    // ".0.1]" and ".0.2]". Swapping the two in the list would swap their addresses.
    const std::uint64_t ordinal = ++ordinals[{letter, start}];
    // If an id occurs twice, the address of the later record replaces the earlier one.
    addresses.insert_or_assign(record.id, fmt::format("[1][{}][{}.0.{}]", letter, start, ordinal));
  }
  return addresses;
}

// Builds one flat JSON object: a "_meta" member, one member for each address, and "[1]" for the
// timeline itself. The list is classified anew inside, so the addresses agree with those of a
// separate classify_timeline_records call only if that call saw the same records in the same
// order.
nlohmann::json world_timeline_structure(const std::vector<SeedRecord>& records) {
  const auto addresses = classify_timeline_records(records);
  nlohmann::json structure = nlohmann::json::object();
  structure["_meta"] = nlohmann::json::object({{"AddressingMode", "dual-prefix"}, {"IsTimeline", true}, {"TimelineID", 1}});
  std::size_t count = 0;
  for (const SeedRecord& record : records) {
    if (!is_timeline_type(record.element_type)) continue;
    const auto address = addresses.find(record.id);
    if (address == addresses.end()) continue;
    // The address is used as a plain member name, brackets included. The label is the record's key
    // and not its "Label" attribute, so the entry of the year 3000 row reads "New Year 3000".
    structure[address->second] = nlohmann::json::object({{"ce", "nn"},
                                               {"id", record.id},
                                               {"label", record.key},
                                               {"quantity", ""},
                                               {"type", record.element_type}});
    ++count;
  }
  // Written after the loop because its quantity is the final count, stored as text. Records of
  // other types do not add to it: a list with one "Event" and one "Timeline" gives "1", and an
  // empty list gives "0". Writing it last does not affect the output order, since nlohmann::json
  // sorts members by name.
  structure["[1]"] = nlohmann::json::object({{"IsTimeline", true},
                                   {"aliases", nlohmann::json::array({"TIMELINE_1"})},
                                   {"ce", "nn"},
                                   {"id", "TLN-1"},
                                   {"label", "World Time"},
                                   {"quantity", std::to_string(count)},
                                   {"type", "Timeline"}});
  return structure;
}

}  // namespace fellgrove
