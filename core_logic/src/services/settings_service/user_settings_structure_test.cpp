/*
 * Tests the path functions and the tree builder on plain values, then a seeding run against a
 * temporary store. The builder tests supply their own group ids, which pins down addresses and ids
 * without any storage. The seeding test reads the stored elements back, opens the sealed tree with
 * the same key and matches its node ids to the group elements, then seeds again to compare the two
 * states.
 */
#include "services/settings_service/user_settings_structure.hpp"

#include <gtest/gtest.h>

#include "storage/master_key_cipher.hpp"
#include "security/tests/store_fixture.hpp"
#include "support/json_text.hpp"

namespace fellgrove {
namespace {

// Label and value are built from the name before it is moved into the result. Their different
// prefixes make a mix-up of name, label and value show in the expected nodes.
UserSettingDefinition record(std::string name, std::string parent, std::optional<std::string> id = std::nullopt) {
  std::string label = "L-" + name, value = "v-" + name;
  return {std::move(id), std::move(name), std::move(label), "", std::move(parent), std::move(value), "Text", std::nullopt};
}

TEST(GroupPaths, Normalising) {
  struct Case {
    std::string parent;
    GroupPath expected;
  };
  const Case cases[] = {
      {"Display>Advanced", {"Display", "Advanced"}},
      {"Display//Advanced", {"Display", "Advanced"}},
      {"  Display / Advanced \t", {"Display", "Advanced"}},
      {"Appearance Settings", {"Appearance Settings"}},
      {"", {"General"}},
      {" / > // ", {"General"}},
      {"\xE2\x80\x83Gr\xC3\xBC\xC3\x9F" "e\xC2\xA0", {"Gr\xC3\xBC\xC3\x9F" "e"}},  // Unicode blanks trimmed
  };
  // The input is streamed into the message so that a failure in the loop tells which case it was.
  for (const Case& c : cases) EXPECT_EQ(normalize_group_path(c.parent), c.expected) << c.parent;
  EXPECT_EQ(group_path_text({"Display", "Advanced"}), "Display / Advanced");
}

TEST(GroupPaths, Comparing) {
  EXPECT_EQ(compare_group_paths({"Display"}, {"display"}), std::strong_ordering::equal);
  EXPECT_EQ(compare_group_paths({"Display"}, {"Display", "Advanced"}), std::strong_ordering::less);
  EXPECT_EQ(compare_group_paths({"Audio"}, {"Display"}), std::strong_ordering::less);
  // Folded, the two part at the third byte, where "i" comes before "p".
  EXPECT_EQ(compare_group_paths({"API Credentials"}, {"Appearance"}), std::strong_ordering::less);
  // Non-ASCII letters are not folded: É (C3 89) sorts before é (C3 A9).
  EXPECT_EQ(compare_group_paths({"\xC3\x89" "cran"}, {"\xC3\xA9" "cran"}), std::strong_ordering::less);
  // Shows that folding reaches later segments: as raw bytes "B" (66) would come before "a" (97),
  // but folded "b" comes after it.
  EXPECT_EQ(compare_group_paths({"Display", "B"}, {"Display", "a"}), std::strong_ordering::greater);
}

TEST(SettingsStructure, TheWorkedExample) {
  const std::vector<UserSettingDefinition> records{record("Alpha", "Display", "id-a"), record("beta", "Display", "id-b"),
                                                   record("Gamma", "Display / Advanced", "id-g"),
                                                   record("Delta", "Audio", "id-d")};
  const GroupIds ids{{{"Audio"}, "g-audio"}, {{"Display"}, "g-display"}, {{"Display", "Advanced"}, "g-adv"}};
  const nlohmann::json nodes = build_user_settings_structure("u1", records, ids);

  // Uses at(), which throws for an address that is not in the tree, whereas operator[] on a const
  // object requires the key to exist.
  const auto at = [&](const char* address) { return nodes.at(address); };
  // One root, three groups and four settings.
  EXPECT_EQ(nodes.size(), 8u);
  EXPECT_EQ(json::canonical_json(at("[1]")),
            R"({"aliases":["USER_SETTINGS_u1"],"ce":"nn","id":"IAM-USER-SETTINGS-u1","label":"User Settings",)"
            R"("quantity":"4","type":"IAMStructure"})");
  EXPECT_EQ(json::canonical_json(at("[1.1]")),
            R"({"aliases":["Audio"],"ce":"nn","id":"g-audio","label":"Audio","quantity":"0","type":"UserSettingsGroup"})");
  // Audio sorts before Display and so takes [1.1], though its only record comes last in the input.
  EXPECT_EQ(at("[1.2]")["id"], "g-display");
  // The alias carries the whole path, the label only its last segment.
  EXPECT_EQ(json::canonical_json(at("[1.2.1]")),
            R"({"aliases":["Display / Advanced"],"ce":"nn","id":"g-adv","label":"Advanced","quantity":"0",)"
            R"("type":"UserSettingsGroup"})");
  EXPECT_EQ(json::canonical_json(at("[1.1.1]")),
            R"({"aliases":["Delta"],"ce":"nn","id":"id-d","label":"L-Delta","quantity":"v-Delta","type":"UserSetting"})");
  // The sub-group Advanced has already taken number 1 under Display, so the settings there start
  // at 2.
  EXPECT_EQ(at("[1.2.2]")["aliases"][0], "Alpha");
  EXPECT_EQ(at("[1.2.3]")["aliases"][0], "beta");
  EXPECT_EQ(at("[1.2.1.1]")["aliases"][0], "Gamma");
}

TEST(SettingsStructure, EdgeCases) {
  // With no records only the root is left. "General" does not appear, since it arises from a
  // record whose parent is blank, not from an empty list.
  EXPECT_EQ(json::canonical_json(build_user_settings_structure("u", {}, {})),
            R"({"[1]":{"aliases":["USER_SETTINGS_u"],"ce":"nn","id":"IAM-USER-SETTINGS-u","label":"User Settings",)"
            R"("quantity":"0","type":"IAMStructure"}})");

  // Same-name records both get nodes; a record without id gets the fallback id; Display and
  // display are two groups whose settings interleave by name.
  const std::vector<UserSettingDefinition> records{record("Twice", "Display"), record("Twice", "Display"),
                                                   record("b", "display"), record("c", "Display")};
  const GroupIds ids{{{"Display"}, "g1"}, {{"display"}, "g2"}};
  const nlohmann::json nodes = build_user_settings_structure("u", records, ids);
  EXPECT_EQ(nodes["[1]"]["quantity"], "4");
  EXPECT_EQ(nodes["[1.1]"]["id"], "g2");  // "b" sorts first, so its group is placed first
  EXPECT_EQ(nodes["[1.1.1]"]["aliases"][0], "b");
  EXPECT_EQ(nodes["[1.2]"]["id"], "g1");
  // The folded order is b, c, Twice, Twice. By raw bytes "T" would have come before "c" and taken
  // this address.
  EXPECT_EQ(nodes["[1.2.1]"]["aliases"][0], "c");
  // Both records fall back to the same id, yet each keeps a node because nodes are keyed by
  // address.
  EXPECT_EQ(nodes["[1.2.2]"]["id"], "USR-SETTING-u-Twice");
  EXPECT_EQ(nodes["[1.2.3]"]["id"], "USR-SETTING-u-Twice");
}

TEST(SettingsStructure, SeedingMakesGroupsOnceAndRewritesTheSealedTree) {
  testing::TempStore store;
  // One key serves both the sealing and the opening further down.
  const std::vector<std::uint8_t> key(32, 9);
  const std::vector<UserSettingDefinition> records{record("Alpha", "Display", "id-a"),
                                                   record("Gamma", "Display / Advanced", "id-g"),
                                                   record("Delta", "Audio", "id-d")};
  ASSERT_TRUE(seed_user_settings_structure(store.access(), "u1", records, key));
  auto groups = *store.access().list_elements_by_owner_and_type("u1", "UserSettingsGroup");
  ASSERT_EQ(groups.size(), 3u);
  // The indexes match the sorted order in which seeding inserts the groups: Audio, Display,
  // Display / Advanced.
  EXPECT_EQ(groups[0].element_meta_data, R"({"group_path":"Audio"})");
  EXPECT_EQ(groups[1].element_meta_data, R"({"group_path":"Display"})");
  EXPECT_EQ(groups[2].element_meta_data, R"({"group_path":"Display / Advanced"})");
  EXPECT_EQ(groups[2].element_topic, "UserSettingsGroup");
  // The group's blob is compared directly as JSON text, while the structure's blob below has to be
  // decrypted first.
  EXPECT_EQ(std::string(groups[2].element_data_blob->begin(), groups[2].element_data_blob->end()),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"GroupLabel":"Advanced","GroupPath":"Display / Advanced"}})");
  ASSERT_TRUE(groups[2].element_revision);
  EXPECT_NE(groups[2].element_revision, groups[2].element_id);

  // Reads the element afresh at each call, so `first` keeps the state after the first run while
  // later calls see the second.
  const auto structure = [&] { return **store.access().get_element("IAM-USER-SETTINGS-u1", "IAMStructure"); };
  const Element first = structure();
  EXPECT_EQ(first.element_address, "[1]");
  EXPECT_EQ(first.element_topic, "UserSettings");
  EXPECT_EQ(first.element_owner_id, "u1");
  EXPECT_EQ(first.element_meta_data, R"({"iam_type":"UserSettings"})");
  auto opened = decrypt_with_master_key(key, *first.element_data_blob);
  ASSERT_TRUE(opened);
  const auto envelope = *json::parse_json(std::string(opened->begin(), opened->end()));
  // The node map sits under "it" in the envelope. These two checks tie the ids in the tree to the
  // group elements actually stored.
  EXPECT_EQ(envelope["it"]["[1.1]"]["id"], groups[0].element_id);
  EXPECT_EQ(envelope["it"]["[1.2.1]"]["id"], groups[2].element_id);

  // A second run reuses the groups and replaces the structure whole.
  ASSERT_TRUE(seed_user_settings_structure(store.access(), "u1", records, key));
  EXPECT_EQ(store.access().list_elements_by_owner_and_type("u1", "UserSettingsGroup")->size(), 3u);
  // Records and key are unchanged, so a new revision and a new blob show that the element was
  // written again even though the settings stayed the same.
  EXPECT_NE(structure().element_revision, first.element_revision);
  EXPECT_NE(structure().element_data_blob, first.element_data_blob);
  // Still one structure element, so the second run replaced it and did not add another.
  EXPECT_EQ(store.access().list_elements_by_owner_and_type("u1", "IAMStructure")->size(), 1u);
}

}  // namespace
}  // namespace fellgrove
