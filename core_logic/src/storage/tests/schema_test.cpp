/*
 * Checks what the element store leaves on disk and how it behaves while opening. The tests act
 * through the store's own interface, then read the same file over a second, raw SQLite connection,
 * so tables, columns and indexes are judged without the store's help. Some tests change the file
 * through that connection, or put a folder in its place, and watch how the store reacts. The
 * closing test needs no database: it drives the busy retry with scripted failures and a sleeper
 * that only records its waits.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "storage/busy_retry.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/store_schema.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::RawDatabase;
using testing::TempFolder;

// Order matters: the column tests compare whole vectors against it. These names take positions 0
// to 13, so exposed attributes start at 14.
const std::vector<std::string> kFourteen = {
    "element_id",        "element_type",      "element_address",        "element_topic",      "element_data_blob",
    "element_key",       "element_owner_id",  "element_origin",         "element_revision",   "element_meta_data",
    "element_crdt_data", "element_crdt_sync_time", "element_time_start", "element_time_end"};

// Takes the base by value, so the shared constant stays as it is.
std::vector<std::string> with(std::vector<std::string> base, std::initializer_list<std::string> more) {
  base.insert(base.end(), more);
  return base;
}

// Gives each test a fresh, already opened store. `temp` is declared before `store` because members
// are destroyed in reverse: the fixture lets go of the store before its folder goes away.
class OpenedStore : public ::testing::Test {
 protected:
  void SetUp() override {
    store = testing::open_test_store(temp.path());
    ASSERT_TRUE(store);
    auto opened = store->initialize_storage();
    ASSERT_TRUE(opened) << fmt_core_error(opened.error());
  }
  TempFolder temp;
  std::shared_ptr<StorageState> store;
};

// Stray is in the test registry, but its dimension is not among the enabled ones, so the exact
// list also proves that no elements_stray table appears.
TEST_F(OpenedStore, CreatesTheFixedTablesAndOneTablePerEnabledType) {
  RawDatabase raw(store->database_path());
  EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
            (std::vector<std::string>{"elements_gadget", "elements_iamstructure", "elements_note", "elements_secret",
                                      "elements_session", "elements_user", "elements_user_setting",
                                      "elements_user_settings_group", "engine_metadata", "temporary_elements"}));
  // SQLite keeps the user version and WAL mode in the file itself, which is why a separate
  // connection can see what the store set.
  EXPECT_EQ(raw.column("PRAGMA user_version"), std::vector<std::string>{"4"});
  EXPECT_EQ(raw.column("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  EXPECT_EQ(raw.column("PRAGMA foreign_keys"), std::vector<std::string>{"0"});
}

TEST_F(OpenedStore, ColumnsAreInStoreOrderWithExposedAttributesLast) {
  RawDatabase raw(store->database_path());
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('temporary_elements')"), kFourteen);
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('elements_session')"), kFourteen);
  // Email, email and a blank entry give one column.
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('elements_user')"), with(kFourteen, {"attr_email"}));
  // cid counts from 0, so 14 is the first exposed column. Double becomes REAL, while integer and
  // Boolean both become INTEGER. Missing is exposed but has no entry in the type's schema, and
  // still gets a TEXT column.
  EXPECT_EQ(raw.column("SELECT name || ' ' || type FROM pragma_table_info('elements_gadget') WHERE cid >= 14"),
            (std::vector<std::string>{"attr_score INTEGER", "attr_ratio REAL", "attr_flag INTEGER", "attr_title TEXT",
                                      "attr_made TEXT", "attr_missing TEXT"}));
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('elements_user') WHERE pk > 0"),
            std::vector<std::string>{"element_id"});
  // pk is a column's 1-based place within the primary key, 0 outside it. Sorting by it shows the
  // key leading with the type, although element_id is declared first in the table.
  EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('temporary_elements') WHERE pk > 0 ORDER BY pk"),
            (std::vector<std::string>{"element_type", "element_id"}));
}

TEST_F(OpenedStore, IndexesAreNamedAfterTheirTables) {
  RawDatabase raw(store->database_path());
  // The indexes SQLite creates by itself for primary keys have a null sql, so the filter leaves
  // just those made by a CREATE INDEX statement.
  EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'elements_user' AND sql IS "
                       "NOT NULL ORDER BY name"),
            (std::vector<std::string>{"idx_elements_user_attr_email", "idx_elements_user_metadata",
                                      "idx_elements_user_owner", "idx_elements_user_owner_attr_email",
                                      "idx_elements_user_owner_metadata", "idx_elements_user_owner_topic",
                                      "idx_elements_user_time", "idx_elements_user_topic"}));
  EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'temporary_elements' AND "
                       "sql IS NOT NULL ORDER BY name"),
            (std::vector<std::string>{"idx_temp_owner_type", "idx_temp_owner_type_topic", "idx_temp_time",
                                      "idx_temp_type"}));
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name = 'idx_elements_user_owner_attr_email'"),
            std::vector<std::string>{
                "CREATE INDEX idx_elements_user_owner_attr_email ON \"elements_user\"(element_owner_id, \"attr_email\")"});
}

TEST_F(OpenedStore, FixedTablesKeepTheirLayout) {
  RawDatabase raw(store->database_path());
  // SQLite keeps the body of a CREATE TABLE statement as it was written, line breaks and
  // indentation included. Reformatting the statement in the store is therefore enough to fail this
  // test.
  EXPECT_EQ(raw.column("SELECT sql FROM sqlite_master WHERE name = 'engine_metadata'"),
            std::vector<std::string>{"CREATE TABLE \"engine_metadata\" (\n"
                                     "                    metadata_key TEXT PRIMARY KEY,\n"
                                     "                    metadata_value TEXT NOT NULL\n"
                                     "                )"});
  const auto temporary = raw.column("SELECT sql FROM sqlite_master WHERE name = 'temporary_elements'");
  // Stops the test here if the table is absent, since the checks below index into the vector.
  ASSERT_EQ(temporary.size(), 1u);
  EXPECT_TRUE(temporary[0].starts_with("CREATE TABLE \"temporary_elements\" (\n                    element_id TEXT "
                                       "NOT NULL,\n"));
  EXPECT_TRUE(temporary[0].ends_with(
      "                    PRIMARY KEY (element_type, element_id)\n                )"));
}

TEST_F(OpenedStore, ElementTableNameRefusesDisabledTypesBeforeAnySql) {
  // Stray is a known type of a dimension that is not enabled, so the refusal depends on the
  // product's choice and not on an unknown name.
  auto outcome = store->default_connection([&](StoreConnection& connection) -> Result<DurableTableSpec> {
    return store->element_table_name(connection, "Stray");
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(fmt_core_error(outcome.error()), "Validation error: ElementType 'Stray' is not enabled for this product");
  RawDatabase raw(store->database_path());
  EXPECT_TRUE(raw.column("SELECT name FROM sqlite_master WHERE name = 'elements_stray'").empty());
}

TEST_F(OpenedStore, DurableTableListingMatchesUnderscoreLiterally) {
  RawDatabase raw(store->database_path());
  // "elementsX..." would match an unescaped LIKE 'elements_%'.
  raw.exec("CREATE TABLE elementsXgadget (a)");
  raw.exec("CREATE TABLE elements_leftover (a)");  // a type this product does not enable
  auto tables = store->default_connection(
      [&](StoreConnection& connection) { return store->list_durable_tables(connection); });
  ASSERT_TRUE(tables);
  EXPECT_EQ(*tables, (std::vector<std::string>{"elements_gadget", "elements_iamstructure", "elements_note",
                                               "elements_secret", "elements_session", "elements_user",
                                               "elements_user_setting", "elements_user_settings_group"}));
}

TEST(StoreOpening, WithoutDimensionListEveryTypeGetsATableAndUnknownTypesToo) {
  TempFolder temp;
  auto store = new_storage_state(testing::boot_config_in(temp.path()), "P", std::nullopt, std::nullopt,
                                 testing::test_registry());
  ASSERT_TRUE(store);
  // Nothing has initialized the store yet: this first operation opens it, and listing a type
  // absent from the registry also creates its table, with NotInRegistry turned into
  // not_in_registry.
  ASSERT_TRUE((*store)->list_elements_by_type("NotInRegistry"));
  RawDatabase raw((*store)->database_path());
  const auto tables = raw.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  EXPECT_NE(std::ranges::find(tables, "elements_stray"), tables.end());
  EXPECT_NE(std::ranges::find(tables, "elements_not_in_registry"), tables.end());
  auto listed = (*store)->default_connection(
      [&](StoreConnection& connection) { return (*store)->list_durable_tables(connection); });
  ASSERT_TRUE(listed);
  EXPECT_NE(std::ranges::find(*listed, "elements_not_in_registry"), listed->end());
}

TEST(StoreOpening, ReopeningKeepsRowsAndNeverAltersATable) {
  TempFolder temp;
  {
    auto store = testing::open_test_store(temp.path());
    ASSERT_TRUE(store->insert_element(testing::make_element("u1", "User")));
  }
  // Spelled out because no store is alive at this point to ask; the folder name contains the
  // product name given by the fixture, "Test Product".
  const auto db = temp.path() / "My Test Product Files" / "elements.db";
  {
    RawDatabase raw(db);
    // A number above the store's own, to show that opening writes 4 back whatever it finds.
    raw.exec("PRAGMA user_version = 9");
    raw.exec("ALTER TABLE elements_user ADD COLUMN extra TEXT");
  }
  auto store = testing::open_test_store(temp.path());
  ASSERT_TRUE(store->initialize_storage());
  RawDatabase raw(db);
  EXPECT_EQ(raw.column("PRAGMA user_version"), std::vector<std::string>{"4"});
  EXPECT_EQ(raw.column("SELECT element_id FROM elements_user"), std::vector<std::string>{"u1"});
  // 14 base columns, attr_email and the added `extra` make 16: reopening neither drops the foreign
  // column nor rebuilds the table.
  EXPECT_EQ(raw.column("SELECT count(*) FROM pragma_table_info('elements_user')"), std::vector<std::string>{"16"});
}

TEST(StoreOpening, FailedOpeningIsReportedAndRetriedByTheNextOperation) {
  TempFolder temp;
  // Creating the store does not touch the database file yet, which leaves room to put a folder in
  // its place.
  auto store = testing::open_test_store(temp.path());
  // A folder where the database file should be: SQLite cannot open it.
  std::filesystem::create_directories(store->database_path());
  auto first = store->initialize_storage();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, ErrorKind::Storage);
  // The prefix is 25 characters long, counting the opening quote. The path differs on every run,
  // so only its end is checked next.
  EXPECT_EQ(first.error().message.substr(0, 25), "Failed to open database \"");
  EXPECT_NE(first.error().message.find("elements.db\": "), std::string::npos) << first.error().message;
  auto metadata = store->get_engine_metadata("k");
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error(), first.error());

  // The folder is empty, so a plain remove is enough. The same store object then opens, which
  // shows that an earlier failure is not kept for good.
  std::filesystem::remove(store->database_path());
  EXPECT_TRUE(store->initialize_storage());
  EXPECT_TRUE(store->set_engine_metadata("k", "v"));
}

TEST(StoreOpening, ProgramWrittenFilePassesTheCommandLineIntegrityCheck) {
  TempFolder temp;
  const std::filesystem::path db = temp.path() / "My Test Product Files" / "elements.db";
  {
    auto store = testing::open_test_store(temp.path());
    std::vector<Element> batch;
    for (int i = 0; i < 50; ++i) {
      Element e = testing::make_element(fmt::format("g{}", i), "Gadget");
      // Doubled braces are literal ones for fmt, so i = 7 gives {"score":7}.
      e.element_meta_data = fmt::format(R"({{"score":{}}})", i);
      batch.push_back(std::move(e));
    }
    ASSERT_TRUE(store->save_elements_batch(batch));
    ASSERT_TRUE(store->cache_element(testing::make_element("t1", "Note")));
    ASSERT_TRUE(store->set_engine_metadata("local_product_seed_completed", "true"));
  }
  const std::string out_file = (temp.path() / "cli.txt").string();
  // Runs after the block above has released the store. The single quotes keep the spaces in the
  // folder name together, and 2>&1 sends error text to the same file, where it would spoil the
  // exact comparison.
  const std::string command = fmt::format(
      "/usr/bin/sqlite3 '{}' 'PRAGMA integrity_check;' 'SELECT count(*) FROM elements_gadget;' "
      "'SELECT metadata_value FROM engine_metadata;' > '{}' 2>&1",
      db.string(), out_file);
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out_file);
  std::stringstream text;
  text << in.rdbuf();
  // One line per statement, in order. The last statement has no WHERE, so a second row in
  // engine_metadata would fail here too.
  EXPECT_EQ(text.str(), "ok\n50\ntrue\n");
}

TEST(BusyRetry, RetriesBusyAndLockedFourTimesThenFailsWithSqlitesText) {
  std::vector<long> slept;
  // Stands in for real sleeping: the waits are collected and the test takes no time.
  const BusySleeper record = [&](std::chrono::milliseconds wait) { slept.push_back(wait.count()); };
  int attempts = 0;
  auto outcome = busy_retry_with(
      [&]() -> SqliteResult<int> {
        ++attempts;
        // `|` binds tighter than `?:`, so odd attempts give 5 (busy) and even ones 6 | 256 = 262,
        // an extended form of locked. The retry has to recognize the primary code in the low byte:
        // 262 & 255 = 6.
        return std::unexpected(SqliteFailure{attempts % 2 ? 5 : 6 | (1 << 8), "database is locked"});
      },
      record);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(fmt_core_error(outcome.error()), "Storage error: database is locked");
  EXPECT_EQ(attempts, 5);
  // The wait doubles from 50 ms and none follows the fifth attempt, so a caller waits 750 ms at
  // most before getting the error.
  EXPECT_EQ(slept, (std::vector<long>{50, 100, 200, 400}));

  slept.clear();
  attempts = 0;
  auto second = busy_retry_with(
      [&]() -> SqliteResult<int> {
        // Attempts 1 and 2 fail and the third returns 7, so just the first two waits are recorded.
        if (++attempts < 3) return std::unexpected(SqliteFailure{5, "database is locked"});
        return 7;
      },
      record);
  EXPECT_EQ(second, 7);
  EXPECT_EQ(slept, (std::vector<long>{50, 100}));

  slept.clear();
  // 19 is SQLite's constraint failure, which waiting cannot cure: it comes back at once, without a
  // sleep.
  auto other = busy_retry_with([&]() -> SqliteResult<int> { return std::unexpected(SqliteFailure{19, "nope"}); },
                               record);
  EXPECT_EQ(fmt_core_error(other.error()), "Storage error: nope");
  EXPECT_TRUE(slept.empty());
}

}  // namespace
}  // namespace fellgrove
