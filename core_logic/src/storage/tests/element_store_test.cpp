/*
 * Tests the element store against a real database file, then the helpers that turn elements and
 * search texts into SQL values. The store tests work through the store's own operations and look
 * at the same file over a second, raw connection. That tells the cached copy apart from the row: a
 * change made through the raw connection is unknown to the cache, and a failed write must leave
 * both as they were. The helper tests at the end need no store and run tables of inputs with their
 * expected values.
 */
#include <gtest/gtest.h>

#include <thread>

#include "storage/element_rows.hpp"
#include "storage/statement_execution.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::bytes_of;
using testing::make_element;
using testing::RawDatabase;
using testing::TempFolder;

// Gives each test a new folder and store. If SetUp fails an assertion, the test body does not run,
// so tests may use `store` without a null check. `temp` is declared before `store` and so outlives
// the fixture's hold on it.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    store = testing::open_test_store(temp.path());
    ASSERT_TRUE(store);
  }
  // Opens the file anew on each call. Used as a temporary, the connection is gone at the end of
  // the statement and holds no lock against the store's next write.
  RawDatabase raw() { return RawDatabase(store->database_path()); }
  // For reads that are expected to succeed. An error is recorded as a test failure and then looks
  // like "not found", so a caller that expects nullopt still fails on an error. EXPECT is needed
  // here because ASSERT cannot be used in a function that returns a value.
  std::optional<Element> get(std::string_view id, std::string_view type) {
    auto found = store->get_element(id, type);
    EXPECT_TRUE(found) << fmt_core_error(found.error());
    return found ? *found : std::nullopt;
  }
  TempFolder temp;
  std::shared_ptr<StorageState> store;
};

// The email differs between the blob and the meta data, so the exposed column shows which of them
// was used. The topic and the CRDT data are empty rather than absent, and the end time of 2^40
// does not fit in 32 bits.
Element full_user(std::string id) {
  Element e = make_element(std::move(id), "User");
  e.element_address = "[1]";
  e.element_topic = "";
  e.element_data_blob = bytes_of(R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"Email":"a@x.org"}})");
  e.element_key = "key";
  e.element_owner_id = "owner";
  e.element_origin = "origin";
  e.element_revision = "r1";
  e.element_meta_data = R"({"email":"meta@x.org"})";
  e.element_crdt_data = Bytes{};
  e.element_crdt_sync_time = -5;
  e.element_time_start = 1;
  e.element_time_end = std::int64_t{1} << 40;
  return e;
}

TEST_F(Store, InsertThenReadBackFromTheDatabaseGivesEveryField) {
  const Element user = full_user("u1");
  ASSERT_TRUE(store->insert_element(user));
  // A second store on the same file has an empty cache: it reads the row.
  auto other = testing::open_test_store(temp.path());
  auto found = other->get_element("u1", "User");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, user);  // empty topic and empty blob stay empty, not absent
  EXPECT_EQ(raw().column("SELECT attr_email FROM elements_user"), std::vector<std::string>{"a@x.org"});
  // An empty blob must be bound as a blob of length zero; stored as NULL it would read back as
  // absent.
  EXPECT_EQ(raw().column("SELECT typeof(element_crdt_data) FROM elements_user"), std::vector<std::string>{"blob"});
}

TEST_F(Store, ReadOfAnUnknownKeyReturnsNoneAndCachesNothing) {
  EXPECT_EQ(get("missing", "User"), std::nullopt);
  auto snapshot = store->storage_snapshot();
  ASSERT_TRUE(snapshot);
  // A miss must leave no entry behind, or an element stored later by another connection could stay
  // hidden.
  EXPECT_TRUE(snapshot->elements.empty());
  EXPECT_EQ(snapshot->connection_names, std::vector<std::string>{"default"});
}

TEST_F(Store, ReadsAreServedFromTheCacheOnceFound) {
  // Opening a store does not create its file, so the tables have to be made before the raw
  // connection can write to them.
  ASSERT_TRUE(store->initialize_storage());
  // Written past the store, so the cache knows nothing of it. The first read has to go to the
  // database, and it finds the element although its only row is in the temporary table.
  raw().exec("INSERT INTO temporary_elements (element_id, element_type) VALUES ('t1', 'Note')");
  auto first = get("t1", "Note");
  ASSERT_TRUE(first);
  raw().exec("DELETE FROM temporary_elements");
  EXPECT_EQ(get("t1", "Note"), first);  // no statement ran: the row is gone, the copy is not
}

TEST_F(Store, FailedInsertLeavesTheCacheAndTheRowUnchanged) {
  Element original = full_user("u1");
  ASSERT_TRUE(store->insert_element(original));
  Element changed = original;
  changed.element_revision = "r2";
  auto again = store->insert_element(changed);
  ASSERT_FALSE(again);
  EXPECT_EQ(fmt_core_error(again.error()), "Storage error: UNIQUE constraint failed: elements_user.element_id");
  // This read may be answered by the cache and the next check reads the row; together they show
  // that neither took "r2".
  EXPECT_EQ(get("u1", "User"), original);
  EXPECT_EQ(raw().column("SELECT element_revision FROM elements_user"), std::vector<std::string>{"r1"});
}

TEST_F(Store, FailedInsertOfANewElementDoesNotCacheIt) {
  ASSERT_TRUE(store->initialize_storage());
  // Makes the insert fail for a reason other than a taken id, so no earlier copy of the element
  // exists that could hide a wrongly cached one.
  raw().exec("CREATE TRIGGER refuse BEFORE INSERT ON elements_note BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto inserted = store->insert_element(make_element("n1", "Note"));
  ASSERT_FALSE(inserted);
  EXPECT_EQ(fmt_core_error(inserted.error()), "Storage error: refused");
  raw().exec("DROP TRIGGER refuse");
  // The table has no such row, so an element returned here could only come from the cache.
  EXPECT_EQ(get("n1", "Note"), std::nullopt);
}

TEST_F(Store, InsertRemovesTheTemporaryCopy) {
  // Writes a row to the temporary table. The insert that follows must remove it along with adding
  // the durable row, or the element would exist twice.
  ASSERT_TRUE(store->cache_element(make_element("n1", "Note")));
  ASSERT_TRUE(store->insert_element(make_element("n1", "Note")));
  EXPECT_EQ(raw().column("SELECT count(*) FROM temporary_elements"), std::vector<std::string>{"0"});
  EXPECT_EQ(raw().column("SELECT count(*) FROM elements_note"), std::vector<std::string>{"1"});
}

TEST_F(Store, UpdateReplacesEveryNonKeyColumnIncludingExposedOnes) {
  ASSERT_TRUE(store->insert_element(full_user("u1")));
  // Sets only the id, the type and then the blob. An update replaces the whole element, so the
  // owner and the end time become NULL instead of keeping their old values, and attr_email is
  // worked out again from the new blob.
  Element next = make_element("u1", "User");
  next.element_data_blob = bytes_of(R"({"it":{"Email":"b@x.org"}})");
  ASSERT_TRUE(store->update_element(next));
  EXPECT_EQ(get("u1", "User"), next);
  EXPECT_EQ(raw().rows("SELECT element_owner_id, element_time_end, attr_email FROM elements_user"),
            (std::vector<std::vector<std::string>>{{"NULL", "NULL", "b@x.org"}}));
  ASSERT_TRUE(store->update_element(next));  // the same values again still count as a match
}

TEST_F(Store, UpdateOfAnOnlyTemporaryElementChangesThatRow) {
  ASSERT_TRUE(store->cache_element(make_element("u9", "User")));
  Element next = make_element("u9", "User");
  next.element_meta_data = R"({"email":"t@x.org"})";
  // No durable row matches, so the update has to fall to the temporary one. The count below shows
  // that it does not create a durable row on the way.
  ASSERT_TRUE(store->update_element(next));
  EXPECT_EQ(raw().column("SELECT element_meta_data FROM temporary_elements"),
            std::vector<std::string>{R"({"email":"t@x.org"})"});
  EXPECT_EQ(raw().column("SELECT count(*) FROM elements_user"), std::vector<std::string>{"0"});
}

TEST_F(Store, UpdateOfAMissingElementFailsAndLeavesTheCacheAlone) {
  auto updated = store->update_element(make_element("ghost", "User"));
  ASSERT_FALSE(updated);
  EXPECT_EQ(fmt_core_error(updated.error()), "Storage error: Element not found for update: ghost (User)");
  // Had the failed update cached its element, this read would return it.
  EXPECT_EQ(get("ghost", "User"), std::nullopt);
}

TEST_F(Store, DeleteRemovesBothRowsThenReportsAMissingElement) {
  ASSERT_TRUE(store->insert_element(make_element("n1", "Note")));
  // Caching after the insert gives the element a row in both tables, so the delete has two rows to
  // remove.
  ASSERT_TRUE(store->cache_element(make_element("n1", "Note")));
  ASSERT_TRUE(store->delete_element("n1", "Note"));
  EXPECT_EQ(raw().column("SELECT (SELECT count(*) FROM elements_note) + (SELECT count(*) FROM temporary_elements)"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(get("n1", "Note"), std::nullopt);
  // With no row left in either table, a delete is an error and not a silent success.
  auto again = store->delete_element("n1", "Note");
  ASSERT_FALSE(again);
  EXPECT_EQ(fmt_core_error(again.error()), "Storage error: Element not found for delete: n1 (Note)");
}

TEST_F(Store, CacheElementTwiceKeepsOneTemporaryRowWithTheSecondValues) {
  Element first = make_element("s1", "Session");
  first.element_topic = "a";
  Element second = first;
  second.element_topic = "b";
  ASSERT_TRUE(store->cache_element(first));
  // Same type and id as the first, so the temporary row is replaced where a plain insert would
  // fail.
  ASSERT_TRUE(store->cache_element(second));
  EXPECT_EQ(raw().column("SELECT element_topic FROM temporary_elements"), std::vector<std::string>{"b"});
  EXPECT_EQ(get("s1", "Session"), second);
}

TEST_F(Store, DisabledTypesAreRefusedBeforeTheCacheOrTheDatabase) {
  const std::string text = "Validation error: ElementType 'Stray' is not enabled for this product";
  // Valid except for its type, so the refusals below can come only from the check of enabled
  // types.
  const Element stray = make_element("x", "Stray");
  EXPECT_EQ(fmt_core_error(store->get_element("x", "Stray").error()), text);
  EXPECT_EQ(fmt_core_error(store->insert_element(stray).error()), text);
  EXPECT_EQ(fmt_core_error(store->update_element(stray).error()), text);
  EXPECT_EQ(fmt_core_error(store->delete_element("x", "Stray").error()), text);
  EXPECT_EQ(fmt_core_error(store->cache_element(stray).error()), text);
  EXPECT_EQ(fmt_core_error(store->list_elements_by_type("Stray").error()), text);
  EXPECT_EQ(fmt_core_error(store->find_elements_by_meta("Stray", "$.a", "b").error()), text);
  EXPECT_FALSE(std::filesystem::exists(store->database_path()));  // nothing was even opened
}

TEST_F(Store, EngineMetadataIsAbsentUntilSetAndKeepsOneRowPerKey) {
  auto absent = store->get_engine_metadata("local_product_seed_completed");
  // A key that was not set is a successful read with no value, not an error.
  ASSERT_TRUE(absent);
  EXPECT_EQ(*absent, std::nullopt);
  ASSERT_TRUE(store->set_engine_metadata("local_product_seed_completed", "false"));
  ASSERT_TRUE(store->set_engine_metadata("local_product_seed_completed", "true"));
  auto stored = store->get_engine_metadata("local_product_seed_completed");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, std::optional<std::string>("true"));
  EXPECT_EQ(raw().column("SELECT count(*) FROM engine_metadata"), std::vector<std::string>{"1"});
}

TEST_F(Store, StatementsTakeValuesOnlyAsParameters) {
  // The quote would end a text literal if the id were pasted into the statement. As a bound
  // parameter it is plain data, so the table is still there afterwards and holds the id character
  // for character.
  const std::string hostile = "x'); DROP TABLE elements_user; --";
  Element e = make_element(hostile, "User");
  // The doubled braces are fmt's escape for single ones; the result is a JSON object whose email
  // is the text searched for below.
  e.element_meta_data = fmt::format(R"({{"email":"{}"}})", "'; DROP TABLE x; --");
  ASSERT_TRUE(store->insert_element(e));
  EXPECT_EQ(raw().column("SELECT element_id FROM elements_user"), std::vector<std::string>{hostile});
  auto found = store->find_elements_by_meta("User", "$.email", "'; DROP TABLE x; --");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size(), 1u);
}

TEST_F(Store, ExecuteStatementCountsRowsAndChecksParameterCount) {
  ASSERT_TRUE(store->initialize_storage());
  auto outcome = store->default_connection([&](StoreConnection& connection) -> Result<std::int64_t> {
    const SqlValue none[] = {sql_text("nobody")};
    auto zero = execute_statement(connection, "DELETE FROM \"elements_user\" WHERE element_id = ?1", none);
    // Matching no row is a success with a count of 0. The fallback of -1 makes an error differ
    // from that count.
    EXPECT_EQ(zero.value_or(-1), 0);
    // One placeholder and no value. SQLite treats an unbound parameter as NULL, so without the
    // check of the count this would run and quietly match nothing.
    return execute_statement(connection, "DELETE FROM \"elements_user\" WHERE element_id = ?1", {});
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(fmt_core_error(outcome.error()),
            "Storage error: Wrong number of parameters passed to query. Got 0, needed 1");
}

TEST_F(Store, RowsOfTheWrongKindFailTheRead) {
  ASSERT_TRUE(store->initialize_storage());
  // SQLite keeps 1.5 as a REAL even in an integer column, because converting it would lose the
  // fraction. The read must refuse it rather than cut it to 1.
  raw().exec("INSERT INTO elements_note (element_id, element_type, element_time_start) VALUES ('n1', 'Note', 1.5)");
  auto found = store->get_element("n1", "Note");
  ASSERT_FALSE(found);
  // The index counts from 0 in the column order of the insert statement, where element_time_start
  // is the thirteenth.
  EXPECT_EQ(fmt_core_error(found.error()), "Storage error: Invalid column type Real at index: 12, name: element_time_start");
}

TEST_F(Store, ConcurrentTasksShareTheStore) {
  constexpr int kThreads = 4;
  constexpr int kEach = 40;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // The threads count failures in an atomic and leave the checking to the main thread. Thread
    // and loop number make up the id, so "0-1" and "1-0" differ and no insert can fail on a taken
    // id.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        Element e = make_element(fmt::format("{}-{}", t, i), "Note");
        if (!store->insert_element(e)) ++failures;
        auto back = store->get_element(e.element_id, "Note");
        // Three layers are checked in turn: the read succeeded, it found an element, and that
        // element equals the one inserted.
        if (!back || !*back || **back != e) ++failures;
        // Lists at i = 0, 10, 20 and 30, so whole-type reads run while other threads insert.
        if (i % 10 == 0 && !store->list_elements_by_type("Note")) ++failures;
      }
    });
  }
  // The threads hold references to locals of this test, so they must all end before the counter is
  // read and the test returns.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  auto all = store->list_elements_by_type("Note");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), static_cast<std::size_t>(kThreads * kEach));
}

// --- row values ---

TEST(ExposedAttributeValues, EnvelopeWinsOverMetaDataByLowerCaseName) {
  const std::vector<DurableColumnSpec> title = {{"title", "attr_title", "TEXT"}};
  // In the first case both sources have a title and "b" from the envelope wins. A source that is
  // not JSON is skipped and the other one still counts. Values that are not text are converted:
  // true becomes 1, and arrays and objects become compact JSON text with their keys sorted, as in
  // {"a":2,"z":1}.
  struct Case {
    std::optional<std::string> meta, blob;
    SqlValue expected;
  } cases[] = {
      {R"({"Title":"a"})", R"({"it":{"title":"b"}})", std::string("b")},
      {R"({"Title":"a"})", std::nullopt, std::string("a")},
      {std::nullopt, std::nullopt, SqlNull{}},
      {std::nullopt, R"({"it":{"Title":true}})", std::int64_t{1}},
      {std::nullopt, R"({"title":["a","b"]})", std::string(R"(["a","b"])")},  // no "it": the whole object
      {R"({"title":"m"})", "\x01\x02not json", std::string("m")},
      {"not json", R"({"it":{"TITLE":{"z":1,"a":2}}})", std::string(R"({"a":2,"z":1})")},
      // Names equal without regard to case: meta data keeps the first in byte order, the
      // envelope the last.
      {R"({"Title":"a","title":"b"})", std::nullopt, std::string("a")},
      {std::nullopt, R"({"it":{"Title":"x","title":"y"}})", std::string("y")},
  };
  for (const auto& c : cases) {
    Element e = make_element("g", "Gadget");
    e.element_meta_data = c.meta;
    if (c.blob) e.element_data_blob = bytes_of(*c.blob);
    EXPECT_EQ(exposed_attribute_values(title, e), std::vector<SqlValue>{c.expected}) << c.meta.value_or("-");
  }
  const std::vector<DurableColumnSpec> source = {{"inputsource", "attr_input_source", "TEXT"}};
  Element e = make_element("g", "Gadget");
  e.element_data_blob = bytes_of(R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{}})");
  EXPECT_EQ(exposed_attribute_values(source, e), std::vector<SqlValue>{std::string("LocalDB")});
  // The same spelling stands outside and inside "it", and the outer value wins.
  e.element_data_blob = bytes_of(R"({"InputSource":"API","it":{"InputSource":"x"}})");
  EXPECT_EQ(exposed_attribute_values(source, e), std::vector<SqlValue>{std::string("API")});
  // Now the spellings differ. Capitals sort before small letters, so "inputsource" comes after
  // "InputSource" in byte order, and by the envelope's rule the last one wins.
  e.element_data_blob = bytes_of(R"({"InputSource":"API","it":{"inputsource":"x"}})");
  EXPECT_EQ(exposed_attribute_values(source, e), std::vector<SqlValue>{std::string("x")});
}

TEST(JsonToSqlValue, NumbersBooleansAndStructures) {
  // Whole numbers stay integers up to 2^63 - 1; one more no longer fits and becomes a double. A
  // number written with a fraction or an exponent is a double even when its value is whole, as 2.0
  // and 1e2 are.
  struct Case {
    const char* json;
    SqlValue expected;
  } cases[] = {
      {"null", SqlNull{}},
      {"false", std::int64_t{0}},
      {"-5", std::int64_t{-5}},
      {"9223372036854775807", std::int64_t{9223372036854775807}},
      {"9223372036854775808", 9.223372036854775808e18},
      {"18446744073709551615", 1.8446744073709552e19},
      {"2.0", 2.0},
      {"1e2", 100.0},
      {"\"t\"", std::string("t")},
      {R"({"b":1, "a":[1, 2]})", std::string(R"({"a":[1,2],"b":1})")},
  };
  for (const auto& c : cases) EXPECT_EQ(json_to_sql_value(nlohmann::json::parse(c.json)), c.expected) << c.json;
}

TEST(TypedSearchValue, ConvertsOnlyWhatFitsTheColumnType) {
  // For number columns the text is trimmed first, so " 42 " gives 42. What does not convert, such
  // as 1.5 or twenty nines for an INTEGER, stays text as given. A TEXT column keeps the spaces,
  // since they are part of the value.
  struct Case {
    std::string_view value, type;
    SqlValue expected;
  } cases[] = {
      {" 42 ", "INTEGER", std::int64_t{42}},   {"+7", "INTEGER", std::int64_t{7}},
      {"TRUE", "INTEGER", std::int64_t{1}},    {"false", "INTEGER", std::int64_t{0}},
      {"1.5", "INTEGER", std::string("1.5")},  {"99999999999999999999", "INTEGER", std::string("99999999999999999999")},
      {" 2.5 ", "REAL", 2.5},                  {"abc", "REAL", std::string("abc")},
      {" 42 ", "TEXT", std::string(" 42 ")},
  };
  for (const auto& c : cases) EXPECT_EQ(typed_search_value(c.value, c.type), c.expected) << c.value << c.type;
}

TEST(BuildInsertSql, QuotesEveryNameAndNumbersEveryPlaceholder) {
  const std::vector<DurableColumnSpec> email = {{"email", "attr_email", "TEXT"}};
  // Fourteen fixed columns and one exposed column make fifteen placeholders; the exposed ones come
  // last. The false asks for a plain INSERT, which fails on a taken id instead of replacing the
  // row.
  EXPECT_EQ(build_insert_sql("elements_user", email, false),
            "INSERT INTO \"elements_user\" (\"element_id\", \"element_type\", \"element_address\", \"element_topic\", "
            "\"element_data_blob\", \"element_key\", \"element_owner_id\", \"element_origin\", \"element_revision\", "
            "\"element_meta_data\", \"element_crdt_data\", \"element_crdt_sync_time\", \"element_time_start\", "
            "\"element_time_end\", \"attr_email\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
            "?14, ?15)");
  EXPECT_TRUE(build_insert_sql("temporary_elements", {}, true).starts_with("INSERT OR REPLACE INTO \"temporary_elements\""));
}

}  // namespace
}  // namespace fellgrove
