/*
 * Follows the system settings along their whole path: defaults, overrides, reading back from the
 * blob, the structure tree and its place in the cache. The first tests need no store, as the
 * builders work on values alone; only the last opens a temporary one. Blobs and nodes are compared
 * as exact JSON text, so a change in key order or in the type of a value shows up as well as a
 * wrong value.
 */
#include "services/settings_service/system_settings.hpp"

#include <gtest/gtest.h>

#include "security/tests/store_fixture.hpp"
#include "support/json_text.hpp"

namespace fellgrove {
namespace {

// Elements that cannot be read back are skipped without a failure, so callers compare the whole
// list, where a missing pair would show.
std::vector<SystemSettingPair> pairs_of(const std::vector<Element>& elements) {
  std::vector<SystemSettingPair> pairs;
  for (const auto& e : elements) {
    if (auto p = system_setting_name_value(e)) pairs.push_back(*p);
  }
  return pairs;
}

// Expects an element that has a blob; the optional is not checked.
std::string blob_text(const Element& e) { return {e.element_data_blob->begin(), e.element_data_blob->end()}; }

TEST(SystemSettings, TheFiveDefaults) {
  const auto elements = default_system_settings(BootConfig{}, {});
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(pairs_of(elements), (std::vector<SystemSettingPair>{{"SystemVersion", "1.0.0"},
                                                                {"Environment", "Production"},
                                                                {"EngineUpdateFrequency", "1000"},
                                                                {"StartFullscreen", "false"},
                                                                {"KeepInBackground", "false"}}));
  // The third entry, index 2, stands for the rest: its address must be "[1.3]".
  const Element& frequency = elements[2];
  EXPECT_EQ(frequency.element_id, "SYS-EngineUpdateFrequency");
  EXPECT_EQ(frequency.element_address, "[1.3]");
  EXPECT_EQ(frequency.element_topic, "System");
  EXPECT_EQ(frequency.element_meta_data, R"({"setting_name":"EngineUpdateFrequency"})");
  // A setting element is built without a revision or an owner, unlike the structure, which is
  // given a revision when it is seeded.
  EXPECT_FALSE(frequency.element_revision);
  EXPECT_FALSE(frequency.element_owner_id);
  EXPECT_EQ(blob_text(frequency),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"SettingName":"EngineUpdateFrequency","SettingValue":"1000"}})");

  BootConfig window;
  window.start_fullscreen = true;
  const auto switched = default_system_settings(window, {});
  // The blob keeps the switch as a JSON true, while "1000" above stays a quoted text because that
  // default is written as one. Reading back turns both into text.
  EXPECT_EQ(blob_text(switched[3]),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"SettingName":"StartFullscreen","SettingValue":true}})");
}

// The two last names differ only in the case of an accented letter. Matching ignores case for
// ASCII letters alone, so they remain two settings.
TEST(SystemSettings, Overrides) {
  const std::vector<SystemSettingEntry> overrides{{"environment", "Test"},
                                                  {"NewOne", 5},
                                                  {"NEWONE", "five"},
                                                  {"\xC3\x89t\xC3\xA9", 1},
                                                  {"\xC3\xA9t\xC3\xA9", 2}};
  const auto elements = default_system_settings(BootConfig{}, overrides);
  // Of the five overrides, one hits the default Environment and one hits the NewOne added just
  // before it; the other three are appended, which gives 5 + 3 = 8.
  ASSERT_EQ(elements.size(), 8u);
  EXPECT_EQ(elements[1].element_id, "SYS-Environment");
  EXPECT_EQ(system_setting_name_value(elements[1]), (SystemSettingPair{"Environment", "Test"}));
  EXPECT_EQ(elements[5].element_id, "SYS-NewOne");
  EXPECT_EQ(elements[5].element_address, "[1.6]");
  // The second spelling supplies the value, the first keeps the name, and the value changes from a
  // number to a text on the way.
  EXPECT_EQ(system_setting_name_value(elements[5]), (SystemSettingPair{"NewOne", "five"}));
  EXPECT_EQ(elements[6].element_address, "[1.7]");
  EXPECT_EQ(elements[7].element_address, "[1.8]");
}

TEST(SystemSettings, ValueTextsAndReadingBack) {
  EXPECT_EQ(setting_value_text(std::nullopt), "");
  EXPECT_EQ(setting_value_text(nlohmann::json("x")), "x");
  EXPECT_EQ(setting_value_text(nlohmann::json(1000)), "1000");
  // A JSON null is a value with a text of its own, unlike the absent value above, which gives "".
  EXPECT_EQ(setting_value_text(nlohmann::json(nullptr)), "null");
  // The keys go in as b, a and come out sorted, so equal objects give equal texts.
  EXPECT_EQ(setting_value_text(nlohmann::json{{"b", 1}, {"a", true}}), R"({"a":true,"b":1})");

  Element bare;
  bare.element_data_blob = Bytes{};
  const std::string direct = R"({"SettingName":"X","SettingValue":[1]})";
  bare.element_data_blob = Bytes(direct.begin(), direct.end());
  // An object without "it" counts as its own payload, and a value that is no text comes back as
  // its JSON text.
  EXPECT_EQ(system_setting_name_value(bare), (SystemSettingPair{"X", "[1]"}));
  const std::string numbered = R"({"it":{"SettingName":5}})";
  bare.element_data_blob = Bytes(numbered.begin(), numbered.end());
  // A number as the name is refused rather than turned into "5".
  EXPECT_EQ(system_setting_name_value(bare), std::nullopt);
  bare.element_data_blob = Bytes{'x'};
  EXPECT_EQ(system_setting_name_value(bare), std::nullopt);
}

TEST(SystemSettings, TheStructure) {
  // With no settings the tree still has its root, with a quantity of "0".
  EXPECT_EQ(json::canonical_json(build_system_settings_structure({})),
            R"({"[1]":{"aliases":["SYSTEM_SETTINGS"],"ce":"nn","id":"IAM-SYSTEM-SETTINGS","label":"System Settings",)"
            R"("quantity":"0","type":"IAMStructure"}})");
  // Twelve settings reach two-digit addresses, where the order of texts and the order of numbers
  // part.
  std::vector<SystemSettingPair> twelve;
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  for (int i = 1; i <= 12; ++i) twelve.emplace_back("S" + std::to_string(i), std::to_string(i));
#pragma GCC diagnostic pop
  const auto nodes = build_system_settings_structure(twelve);
  std::vector<std::string> order;
  for (const auto& [address, node] : nodes.items()) order.push_back(address);
  // Ascending byte order of the addresses ("0" sorts before "]", and "." before "]").
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
            (std::vector<std::string>{"[1.10]", "[1.11]", "[1.12]", "[1.1]", "[1.2]"}));
  EXPECT_EQ(order.back(), "[1]");
  // The address, id and value must all belong to the tenth setting, although its node is the first
  // in the object.
  EXPECT_EQ(json::canonical_json(nodes["[1.10]"]),
            R"({"aliases":["S10"],"ce":"nn","id":"SYS-S10","label":"S10","quantity":"10","type":"SystemSetting"})");

  testing::TempStore store;
  // The pairs are read back from built elements rather than written by hand, so this runs the path
  // from defaults to cache in one go.
  const auto pairs = pairs_of(default_system_settings(BootConfig{}, {}));
  ASSERT_TRUE(seed_system_settings_structure(store.access(), pairs));
  auto cached = store.access().get_element("IAM-SYSTEM-SETTINGS", "IAMStructure");
  // Two layers are checked, the call's success and then the presence of an element, before the
  // lines below read through both.
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ((*cached)->element_address, "[1]");
  EXPECT_EQ((*cached)->element_topic, "SystemSettings");
  EXPECT_EQ((*cached)->element_meta_data, R"({"iam_type":"SystemSettings"})");
  // The revision is made afresh on each seeding, so its length is checked and not its text.
  EXPECT_EQ((*cached)->element_revision->size(), 36u);
  const auto envelope = *json::parse_json(blob_text(**cached));
  // The nodes sit under "it" in the stored envelope. The root counts five settings, and "[1.4]" is
  // StartFullscreen with its default.
  EXPECT_EQ(envelope["it"]["[1]"]["quantity"], "5");
  EXPECT_EQ(envelope["it"]["[1.4]"]["quantity"], "false");
  // Cached only: the durable IAMStructure table holds nothing.
  EXPECT_TRUE(store.access().list_elements_by_owner_and_type("", "IAMStructure")->empty());
}

}  // namespace
}  // namespace fellgrove
