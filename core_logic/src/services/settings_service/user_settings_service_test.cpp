/*
 * Runs the settings service against a temporary store and compares its replies with what the store
 * then holds. Tests either let a sync create the settings or plant elements by hand with
 * `put_setting`, which can give them odd meta data, payloads or keys. Failures come from a
 * `FaultyStore` laid over the real one, or from a file system that is really full; results are
 * then read past the fault, from the store itself.
 */
#include "services/settings_service/user_settings_service.hpp"

#include <filesystem>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "element/attribute_envelope.hpp"
#include "storage/master_key_cipher.hpp"
#include "security/tests/store_fixture.hpp"
#include "services/settings_service/user_setting_elements.hpp"
#include "support/json_text.hpp"
#include "support/small_file_system.hpp"

namespace fellgrove {
namespace {

using testing::FaultyStore;
using testing::TempStore;

// A success becomes a fixed text, so comparing with an expected message fails readably instead of
// reading an error that is not there.
std::string error_text(const auto& result) { return result ? std::string("(success)") : fmt_core_error(result.error()); }

// The product's own definition, added to the catalogue's in these tests. Its default is empty, and
// its group sorts ahead of the catalogue's groups.
const UserSettingDefinition kLastLocation{std::nullopt, "LastACIMLocation", "Last reading location",
                                          "Where the reader was last opened", "ACIM Reader", "", "Readonly",
                                          std::nullopt};

// The test framework builds a new fixture for each test, so each starts with an empty store.
class UserSettings : public ::testing::Test {
 protected:
  TempStore store;
  // It also holds the locks by user, so calls exclude each other only when they share this object.
  ProductUserSettingsState settings{{kLastLocation}};
  // The two keys differ, so what is sealed under one cannot be opened with the other.
  const std::vector<std::uint8_t> key = std::vector<std::uint8_t>(32, 3);
  const std::vector<std::uint8_t> other_key = std::vector<std::uint8_t>(32, 4);

  // A failed listing is reported and then read as an empty map, letting the test go on. A key that
  // opens nothing also gives an empty map, but without a failure.
  std::map<std::string, std::string> map_of(std::string_view user, std::span<const std::uint8_t> k) {
    auto listed = list_user_settings(store.access(), user, k);
    EXPECT_TRUE(listed) << error_text(listed);
    return listed ? *listed : std::map<std::string, std::string>{};
  }
  // Asks the real store even when the service was given a `FaultyStore`, so it shows what was
  // actually kept.
  std::vector<Element> elements_of(std::string_view user) {
    return *store.access().list_elements_by_owner_and_type(user, "UserSetting");
  }
  // The setting's value as the store answers a read of its element (the cache first).
  std::string cached_value(std::string_view user, std::string_view name) {
    // A missing setting answers "(none)", which stays distinct from a stored empty value.
    auto found = store.access().find_owned_setting_element(user, "UserSetting", name);
    if (!found || !*found) return "(none)";
    // The search by name serves to get the id; the read by id is the one under test.
    auto element = *store.access().get_element((*found)->element_id, "UserSetting");
    auto opened = *decrypt_with_master_key(key, *element->element_data_blob);
    return (*json::parse_json(std::string(opened.begin(), opened.end())))["it"]["SettingValue"];
  }
  // A setting written by hand: `payload` sealed (as the "it" of an envelope) under `k`.
  Element put_setting(std::string_view user, std::string meta, const nlohmann::json& payload,
                      std::span<const std::uint8_t> k) {
    // The name "x" is a placeholder that the next line replaces. Each call has a fresh id, so
    // several elements may carry the same setting name.
    Element e = *new_user_setting_element(user, "x");
    e.element_meta_data = std::move(meta);
    // The payload is wrapped as given, so a test can leave out fields or pass something other than
    // an object.
    const std::string envelope = wrap_attributes("UserSetting", payload);
    e.element_data_blob = *encrypt_with_master_key(
        k, std::span(reinterpret_cast<const std::uint8_t*>(envelope.data()), envelope.size()));
    EXPECT_TRUE(store.access().insert_element(e));
    return e;
  }
};

TEST_F(UserSettings, ASyncCreatesEveryDefinitionWithItsDefault) {
  // Listing creates nothing: a user who was never synchronised has no settings.
  EXPECT_TRUE(map_of("u1", key).empty());
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  const auto values = map_of("u1", key);
  // 23 is the size of the merged catalogue, `kLastLocation` included.
  ASSERT_EQ(values.size(), 23u);
  EXPECT_EQ(values.at("Theme"), "Light");
  EXPECT_EQ(values.at("GlassOpacity"), "0.85");
  // `at` throws for an absent name, so this tells a setting stored with an empty value from one
  // never created.
  for (const char* empty : {"LastACIMLocation", "BackgroundImage", "AIApiKey", "AIOrganizationId"}) {
    EXPECT_EQ(values.at(empty), "") << empty;
  }
  // A second sync creates nothing.
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  EXPECT_EQ(elements_of("u1").size(), 23u);

  // Groups are compared before names, and a group that is the beginning of another comes first:
  // "Appearance" precedes "Appearance Settings".
  const auto records = *load_user_setting_records(store.access(), "u1", key);
  EXPECT_EQ(records.front().parent, "ACIM Reader");
  EXPECT_EQ(records[1].parent, "API Credentials");
  EXPECT_EQ(records[4].parent, "Appearance");
  EXPECT_EQ(records[5].parent, "Appearance Settings");
  EXPECT_EQ(records[5].setting_name, "AutoFocusEdgeRevealDistance");
  // The product's own setting is last in the store's listing but first in the sorted records,
  // which shows that sorting keeps each id with its record.
  EXPECT_EQ(records.front().id, elements_of("u1").back().element_id);
}

TEST_F(UserSettings, WritingAMissingSettingCreatesItWithTheWrittenValue) {
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u1", key, "Theme", "Dark"));
  const auto values = map_of("u1", key);
  // The write inserts Theme alone; the sync that ends it creates the other 22 and skips Theme
  // because its name is already stored, so "Dark" is not overwritten by the default.
  EXPECT_EQ(values.size(), 23u);
  EXPECT_EQ(values.at("Theme"), "Dark");
  EXPECT_EQ(values.at("Language"), "en-US");

  // A name with neither a stored element nor a definition is refused before anything is inserted.
  EXPECT_EQ(error_text(set_user_setting(store.access(), settings, "u1", key, "Nope", "1")),
            "Validation error: Setting 'Nope' not found and not a valid default");
  EXPECT_EQ(elements_of("u1").size(), 23u);
}

TEST_F(UserSettings, WritingChangesOnlyTheValueAndTheRevision) {
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  const auto find_theme = [&] { return **store.access().find_owned_setting_element("u1", "UserSetting", "Theme"); };
  const Element before = find_theme();
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u1", key, "Theme", "Purple"));
  const Element once = find_theme();
  // The same value is written again on purpose: an update does not compare values, so it still
  // gets a new revision.
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u1", key, "Theme", "Purple"));
  const Element twice = find_theme();
  EXPECT_EQ(once.element_id, before.element_id);
  EXPECT_EQ(once.element_owner_id, "u1");
  EXPECT_EQ(once.element_topic, "User");
  EXPECT_EQ(once.element_meta_data, R"({"setting_name":"Theme"})");
  ASSERT_TRUE(once.element_revision && twice.element_revision);
  // Creation sets no revision; the first one comes with the first update.
  EXPECT_FALSE(before.element_revision);
  EXPECT_NE(once.element_revision, twice.element_revision);
  EXPECT_EQ(map_of("u1", key).at("Theme"), "Purple");

  // Empty text is an ordinary value and does not remove the setting.
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u1", key, "Theme", ""));
  EXPECT_EQ(map_of("u1", key).at("Theme"), "");
  const auto envelope = *json::parse_json(
      [&] { auto o = *decrypt_with_master_key(key, *find_theme().element_data_blob); return std::string(o.begin(), o.end()); }());
  // The whole attribute object is compared, since an update changes one field inside the existing
  // payload and must carry the other six through unchanged.
  EXPECT_EQ(json::canonical_json(envelope["it"]),
            R"({"SettingChoices":["Light","Dark","System"],"SettingDescription":"Application Color Theme",)"
            R"("SettingInputType":"Select","SettingLabel":"Theme","SettingName":"Theme",)"
            R"("SettingParent":"Appearance Settings","SettingValue":""})");
}

TEST_F(UserSettings, ASettingWrittenUnderAnotherKey) {
  put_setting("u1", R"({"setting_name":"Theme"})", {{"SettingName", "Theme"}, {"SettingValue", "Dark"}}, other_key);
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  EXPECT_EQ(elements_of("u1").size(), 23u);  // Theme is not made again: its name comes from the meta data
  // The sync succeeds although this blob cannot be opened; reading just skips the record.
  EXPECT_FALSE(map_of("u1", key).contains("Theme"));
  // An update needs the old payload to keep its other fields, so a blob that does not open fails
  // the write instead of being replaced.
  EXPECT_EQ(error_text(set_user_setting(store.access(), settings, "u1", key, "Theme", "Light")),
            "Security error: Unable to decrypt existing setting for authenticated user");
}

TEST_F(UserSettings, PlainTextMetaDataNamesTheSetting) {
  // `Theme` is not JSON, so the whole text serves as the name. The sync must recognise it, or it
  // would create a second Theme and the count would be 24.
  put_setting("u1", "Theme", {{"SettingName", "Theme"}, {"SettingValue", "Dark"}}, key);
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  EXPECT_EQ(elements_of("u1").size(), 23u);
  // The store's own search must accept the plain name too, so that this write updates the planted
  // element.
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u1", key, "Theme", "System"));
  EXPECT_EQ(map_of("u1", key).at("Theme"), "System");
}

TEST_F(UserSettings, RecordsFillMissingFieldsAndLeaveOutMonitoringSettings) {
  // Only the name is given, so label, group and input type take their fallbacks. The number among
  // the choices is dropped: `["a",1,"b"]` reads as a and b.
  put_setting("u1", R"({"setting_name":"Bare"})", {{"SettingName", "Bare"}, {"SettingChoices", {"a", 1, "b"}}}, key);
  put_setting("u1", R"({"setting_name":"MonitoringAgentEnabled"})",
              {{"SettingName", "MonitoringAgentEnabled"}, {"SettingValue", "true"}}, key);
  // The meta data has a name but the sealed payload has none. Records take their name from the
  // payload, so this one is left out.
  put_setting("u1", R"({"setting_name":"Nameless"})", {{"SettingValue", "1"}}, key);
  const auto records = *load_user_setting_records(store.access(), "u1", key);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].setting_name, "Bare");
  EXPECT_EQ(records[0].label, "Bare");
  EXPECT_EQ(records[0].parent, "General");
  EXPECT_EQ(records[0].input_type, "Text");
  EXPECT_EQ(records[0].value, "");
  EXPECT_EQ(records[0].choices, (std::vector<std::string>{"a", "b"}));

  // A stored element is found before any definition is looked up, so this write succeeds although
  // listings hide the setting. The next name has no element, needs a definition and is refused.
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u1", key, "MonitoringAgentEnabled", "false"));
  EXPECT_FALSE(map_of("u1", key).contains("MonitoringAgentEnabled"));
  EXPECT_EQ(error_text(set_user_setting(store.access(), settings, "u1", key, "AlertLevel1Action", "x")),
            "Validation error: Setting 'AlertLevel1Action' not found and not a valid default");
}

TEST_F(UserSettings, RecordsComeByGroupThenNameWithAsciiCaseFoldedAndTiesInStoreOrder) {
  const std::pair<const char*, const char*> stored[] = {
      {"b", "zeta"}, {"B", "Alpha"}, {"a", "beta"}, {"A", "Beta"}, {"a", "alpha"}, {"\xc3\x89", "e"}, {"Z", "x"}};
  for (const auto& [parent, name] : stored) {
    // Doubled braces are literal in the format text, giving `{"setting_name":"zeta"}` for the
    // first entry.
    put_setting("u1", fmt::format(R"({{"setting_name":"{}"}})", name),
                {{"SettingName", name}, {"SettingParent", parent}}, key);
  }
  const auto records = load_user_setting_records(store.access(), "u1", key);
  ASSERT_TRUE(records) << error_text(records);
  std::vector<std::string> order;
  for (const auto& record : *records) {
    order.push_back(record.parent + "/" + record.setting_name);
  }
  // `a/beta` and `A/Beta` are equal once folded and keep their store order. `B/Alpha` passes
  // `b/zeta` because the groups tie and alpha precedes zeta. The last group starts with byte 0xC3,
  // which is not folded and compares as unsigned, so it follows `Z`, folded to 0x7A.
  EXPECT_EQ(order, (std::vector<std::string>{"a/alpha", "a/beta", "A/Beta", "B/Alpha", "b/zeta", "Z/x",
                                             "\xc3\x89/e"}));
}

// Of settings stored under one name, the map holds the value of the last in the records' order:
// the greatest group (ASCII case folded), and among equal groups the last stored.
TEST_F(UserSettings, TheMapKeepsTheValueOfTheLastRecordOfAName) {
  const std::tuple<const char*, const char*, const char*> stored[] = {
      {"Theme", "b", "from b"}, {"Theme", "C", "from C"}, {"Theme", "a", "from a"},
      {"Language", "x", "first x"}, {"Language", "X", "second X"}, {"Language", "w", "from w"},
      {"Scale", "", "blank group"}, {"Scale", "General", "from General"}};
  for (const auto& [name, parent, value] : stored) {
    put_setting("u1", fmt::format(R"({{"setting_name":"{}"}})", name),
                {{"SettingName", name}, {"SettingParent", parent}, {"SettingValue", value}}, key);
  }
  // Theme starts with b, passes to C because c follows b, and stays there when a arrives. Language
  // passes from x to X, as equal groups favour the later record, and w comes too early to take it.
  EXPECT_EQ(map_of("u1", key), (std::map<std::string, std::string>{
                                   {"Language", "second X"}, {"Scale", "from General"}, {"Theme", "from C"}}));
}

TEST_F(UserSettings, DamagedStoredSettingsFailTheWrite) {
  // Each damaged element has its own name, so each write meets one kind of damage. This one never
  // gets a blob and is refused before any decryption.
  Element no_blob = *new_user_setting_element("u1", "A");
  ASSERT_TRUE(store.access().insert_element(no_blob));
  EXPECT_EQ(error_text(set_user_setting(store.access(), settings, "u1", key, "A", "1")),
            "Validation error: User setting exists but has no data blob");

  Element junk = *new_user_setting_element("u1", "B");
  // This text decrypts under the right key but does not parse. Only the start of the message is
  // compared, since the rest is the parser's wording.
  const std::string text = "{oops";
  junk.element_data_blob =
      *encrypt_with_master_key(key, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(store.access().insert_element(junk));
  EXPECT_TRUE(error_text(set_user_setting(store.access(), settings, "u1", key, "B", "1"))
                  .starts_with("Internal error: Corrupt setting data: "));

  // An array is valid JSON but has no named field to put the value in.
  put_setting("u1", R"({"setting_name":"C"})", nlohmann::json::array({1}), key);
  EXPECT_EQ(error_text(set_user_setting(store.access(), settings, "u1", key, "C", "1")),
            "Validation error: Corrupt setting data: expected object payload");
}

TEST_F(UserSettings, AFailedListingFailsTheSyncAndCreatesNothing) {
  // Only the listing fails. Were its error taken for an empty list, the sync would create settings
  // the user may already have.
  FaultyStore faulty(store.access(), [](std::string_view op, const Element*) -> std::optional<CoreError> {
    if (op == "list_by_owner") return CoreError::storage("database is locked");
    return std::nullopt;
  });
  EXPECT_EQ(error_text(sync_user_settings(faulty, settings, "u1", key)), "Storage error: database is locked");
  EXPECT_TRUE(elements_of("u1").empty());
}

TEST_F(UserSettings, AWriteWhoseSyncFailsLeavesNothingOfIt) {
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  // Refuses only the settings tree, which is written after the settings themselves, so the
  // transaction already holds changes to undo. The operation is tested first because `element` is
  // read only for inserts and updates.
  FaultyStore faulty(store.access(), [](std::string_view op, const Element* element) -> std::optional<CoreError> {
    if ((op == "insert" || op == "update") && element->element_type == "IAMStructure") {
      return CoreError::storage("database or disk is full");
    }
    return std::nullopt;
  });
  EXPECT_EQ(error_text(set_user_setting(faulty, settings, "u1", key, "Theme", "Dark")),
            "Storage error: database or disk is full");
  EXPECT_EQ(map_of("u1", key).at("Theme"), "Light");
  // The read by id may be answered by the cache, so a copy of "Dark" surviving the rollback would
  // show here.
  EXPECT_EQ(cached_value("u1", "Theme"), "Light");
  // A first write of a setting the user lacks creates none of the settings.
  EXPECT_EQ(error_text(set_user_setting(faulty, settings, "u2", key, "Theme", "Dark")),
            "Storage error: database or disk is full");
  // By the time the tree was refused, Theme and the settings added by the sync had been inserted;
  // all of them must be gone.
  EXPECT_TRUE(elements_of("u2").empty());
}

TEST_F(UserSettings, TwoUsersAreKeptApart) {
  ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
  ASSERT_TRUE(set_user_setting(store.access(), settings, "u2", other_key, "Theme", "Dark"));
  EXPECT_EQ(map_of("u1", key).at("Theme"), "Light");
  EXPECT_EQ(map_of("u2", other_key).at("Theme"), "Dark");
  // With the wrong key every record fails to open and is skipped, so the listing succeeds and is
  // empty.
  EXPECT_TRUE(map_of("u1", other_key).empty());
  EXPECT_EQ(elements_of("u1").size(), 23u);
  EXPECT_EQ(elements_of("u2").size(), 23u);
  // The tree's id ends in the user's id, which gives each user a separate tree.
  EXPECT_TRUE(store.access().get_element("IAM-USER-SETTINGS-u2", "IAMStructure").value());
}

// Without the user's lock, two syncs could both list no settings and then both create the full
// set.
TEST_F(UserSettings, ConcurrentSyncsOfOneUserCreateEachSettingOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] { EXPECT_TRUE(sync_user_settings(store.access(), settings, "u1", key)); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(elements_of("u1").size(), 23u);
  // The elements and their distinct names are counted separately: 23 of both means that no setting
  // is doubled and none is missing.
  EXPECT_EQ(stored_setting_names(elements_of("u1")).size(), 23u);
}

// Copies SQLite's write-ahead log into the database file and cuts the log to nothing, through a
// connection of its own beside the store's.
void checkpoint_and_truncate_log(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  // Without the create flag, a wrong path fails here instead of making an empty database.
  ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close_v2(db);
}

// On a small file system that is full, a write is tried with ever more room: whatever each
// reply says, the value stored (in the file and in the cache) is the one it promises.
TEST(UserSettingsOnAFullDisk, EveryReplyTellsWhatIsStored) {
  namespace fs = std::filesystem;
  ProductUserSettingsState settings{{kLastLocation}};
  const std::vector<std::uint8_t> key(32, 3);
  constexpr std::uintmax_t kPage = 4096;
  std::vector<std::string> failures;
  // The value named by the last successful reply, starting from the catalogue's default.
  std::string promised = "Light";
  // The store must live inside the small file system, so this test makes its own instead of using
  // the fixture. `refused` carries the reason when no such file system could be made.
  const auto refused = testing::with_small_file_system(32 << 20, [&](const fs::path& folder) {
    TempStore store(folder);
    ASSERT_TRUE(sync_user_settings(store.access(), settings, "u1", key));
    const auto stored = [&] { return (*list_user_settings(store.access(), "u1", key)).at("Theme"); };
    // Free room grows a page at a time, from none to 64 pages (262144 bytes), and the loop stops
    // once it has seen both a refused and a successful write.
    for (std::uintmax_t pages = 0; pages <= 64 && (failures.empty() || promised == "Light"); ++pages) {
      // The log emptied into the file and cut to nothing, so every page of the write needs room.
      fs::remove(folder / "filler");
      // This comes while the filler is gone, because copying the log into the database can itself
      // need room.
      checkpoint_and_truncate_log(store.storage().database_path());
      const fs::path filler = testing::fill_file_system(folder);
      // Shortening the filler frees the room for this try: with `pages` at 3, 12288 bytes.
      fs::resize_file(filler, fs::file_size(filler) - pages * kPage);
      // Each try writes a different value, so one left by an earlier try cannot pass for this one.
      const std::string value = "Theme " + std::to_string(pages);
      const Status written = set_user_setting(store.access(), settings, "u1", key, "Theme", value);
      if (written) {
        promised = value;
      } else {
        failures.push_back(fmt_core_error(written.error()));
      }
      // Checked after either reply: a success must have stored the new value, a refusal must have
      // kept the last promised one.
      ASSERT_EQ(stored(), promised) << "with " << pages << " free pages the reply was "
                                    << (written ? "success" : failures.back());
      auto found = *store.access().find_owned_setting_element("u1", "UserSetting", "Theme");
      auto cached = *store.access().get_element(found->element_id, "UserSetting");
      // Whole elements are compared, so a stale blob or revision in the cache shows as well as a
      // stale value.
      EXPECT_EQ(cached, found) << "the cache holds what the file holds";
    }
    // What a later run finds in the file (with room again: opening writes).
    fs::remove(folder / "filler");
    // A second state over the same folder stands for that later run, while the first store is
    // still open.
    StorageState reopened(store.storage().product_dir(), std::nullopt, store.storage().enabled_dimensions(),
                          StoreTypes{});
    ElementStoreAccess& access = reopened;
    EXPECT_EQ((*list_user_settings(access, "u1", key)).at("Theme"), promised);
  });
  if (refused) GTEST_SKIP() << "needs a small file system of its own (" << *refused << "); CI runs this as root";
  // Both outcomes must have occurred, or the loop would have tested only one side of the promise.
  ASSERT_FALSE(failures.empty()) << "the full disk refused no write";
  EXPECT_NE(promised, "Light") << "no write succeeded with up to 64 free pages";
  for (const auto& text : failures) EXPECT_EQ(text, "Storage error: database or disk is full");
}

}  // namespace
}  // namespace fellgrove
