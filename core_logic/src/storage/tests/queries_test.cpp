/*
 * Exercises the store's listings, searches, batches and reloads against a real SQLite file.
 * Elements live in three places: a durable table per type, one table for temporary elements, and a
 * cache in memory. insert_element and batches write the durable tables and the cache, while
 * cache_element adds temporary rows. Most tests put elements in through the store, sometimes
 * change the file behind its back through a raw connection, and then check which copy a query
 * returns. Where an element has both a durable and a temporary row, the durable one is expected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::bytes_of;
using testing::make_element;
using testing::RawDatabase;
using testing::TempFolder;

// A session element of that topic and owner.
Element owned_session(std::string id, std::string topic, std::string owner) {
  Element e = make_element(std::move(id), "Session");
  e.element_topic = std::move(topic);
  e.element_owner_id = std::move(owner);
  return e;
}

// Opens and initialises a store before each test, so the tables already exist when a test reaches
// for them with a raw connection.
class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    store = testing::open_test_store(temp.path());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->initialize_storage());
  }
  // Makes a separate connection on each call. It bypasses the store and its cache, so it sees what
  // was really committed.
  RawDatabase raw() { return RawDatabase(store->database_path()); }
  // Keeps the order of the listing, so comparing ids also checks the order.
  std::vector<std::string> ids(const Result<std::vector<Element>>& list) {
    EXPECT_TRUE(list) << fmt_core_error(list.error());
    std::vector<std::string> out;
    if (list) {
      for (const auto& e : *list) out.push_back(e.element_id);
    }
    return out;
  }
  std::vector<std::string> cached_ids() {
    auto snapshot = store->storage_snapshot();
    std::vector<std::string> out;
    for (const auto& [key, e] : snapshot->elements) out.push_back(key);
    // The order in which the cache yields its entries is no part of the contract, so the keys are
    // sorted before they are compared. A key has the form "Gadget:g1".
    std::ranges::sort(out);
    return out;
  }
  TempFolder temp;
  std::shared_ptr<StorageState> store;
};

Element gadget(std::string id, std::string meta = "") {
  Element e = make_element(std::move(id), "Gadget");
  // Empty metadata leaves the field unset instead of storing an empty text.
  if (!meta.empty()) e.element_meta_data = std::move(meta);
  return e;
}

TEST_F(Queries, EmptyBatchSucceedsWithoutOpening) {
  auto fresh = testing::open_test_store(temp.path() / "other");
  ASSERT_TRUE(fresh->save_elements_batch({}));
  // The database is opened on first need, and an empty batch returns before that, so no file
  // appears.
  EXPECT_FALSE(std::filesystem::exists(fresh->database_path()));
}

TEST_F(Queries, BatchWritesEveryTypeAndThenTheCache) {
  Element dup_a = gadget("g1", R"({"v":1})");
  Element dup_b = gadget("g1", R"({"v":2})");
  ASSERT_TRUE(store->cache_element(make_element("n1", "Note")));
  // g1 comes twice with different metadata, and the later copy must win in the table and in the
  // cache. n1 was cached before, so it already has a temporary row.
  const std::vector<Element> batch = {dup_a, make_element("n1", "Note"), dup_b, make_element("u1", "User")};
  ASSERT_TRUE(store->save_elements_batch(batch));
  EXPECT_EQ(raw().column("SELECT element_meta_data FROM elements_gadget"), std::vector<std::string>{R"({"v":2})"});
  // Saving n1 durably also removes its temporary row; the listing after this must find it once.
  EXPECT_EQ(raw().column("SELECT count(*) FROM temporary_elements"), std::vector<std::string>{"0"});
  EXPECT_EQ(ids(store->list_elements_by_type("Note")), std::vector<std::string>{"n1"});
  auto cached = store->get_element("g1", "Gadget");
  ASSERT_TRUE(cached && *cached);
  EXPECT_EQ(**cached, dup_b);
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"Gadget:g1", "Note:n1", "User:u1"}));
}

TEST_F(Queries, BatchWithADisabledTypeWritesNothing) {
  // The disabled type stands third, after two valid elements, so the count of 0 below shows that
  // nothing before it was kept either.
  const std::vector<Element> batch = {gadget("g1"), gadget("g2"), make_element("s", "Stray"), gadget("g3")};
  auto saved = store->save_elements_batch(batch);
  ASSERT_FALSE(saved);
  EXPECT_EQ(fmt_core_error(saved.error()), "Validation error: ElementType 'Stray' is not enabled for this product");
  EXPECT_EQ(raw().column("SELECT count(*) FROM elements_gadget"), std::vector<std::string>{"0"});
}

TEST_F(Queries, BatchWhoseSecondInsertFailsLeavesNeitherRowsNorCacheBehind) {
  // Lets g1 in and stops at the second insert. RAISE(ABORT) undoes just the failing statement and
  // leaves the transaction open, so the store has to roll back g1 itself.
  raw().exec(
      "CREATE TRIGGER refuse BEFORE INSERT ON elements_gadget WHEN NEW.element_id = 'bad' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::vector<Element> batch = {gadget("g1"), gadget("bad"), gadget("g3")};
  auto saved = store->save_elements_batch(batch);
  ASSERT_FALSE(saved);
  EXPECT_EQ(fmt_core_error(saved.error()), "Storage error: refused");
  EXPECT_EQ(raw().column("SELECT count(*) FROM elements_gadget"), std::vector<std::string>{"0"});
  // The cache must change only after the commit; otherwise it would now list g1, which has no row.
  EXPECT_TRUE(cached_ids().empty());
  // The connection is usable again: the transaction was rolled back.
  ASSERT_TRUE(store->save_elements_batch(std::vector<Element>{gadget("g1")}));
  EXPECT_EQ(raw().column("SELECT count(*) FROM elements_gadget"), std::vector<std::string>{"1"});
}

TEST_F(Queries, ListingsMergeDurableAndTemporaryRowsOnce) {
  ASSERT_TRUE(store->insert_element(gadget("g1", R"({"from":"durable"})")));
  ASSERT_TRUE(store->cache_element(gadget("g1", R"({"from":"temporary"})")));
  ASSERT_TRUE(store->cache_element(gadget("g2")));
  auto listed = store->list_elements_by_type("Gadget");
  EXPECT_EQ(ids(listed), (std::vector<std::string>{"g1", "g2"}));
  // The durable copy wins even though the temporary one was written later.
  EXPECT_EQ(listed->front().element_meta_data, std::optional<std::string>(R"({"from":"durable"})"));
  // A type without rows gives an empty list, not an error, and its table is there.
  EXPECT_TRUE(ids(store->list_elements_by_type("Session")).empty());
  EXPECT_EQ(raw().column("SELECT name FROM sqlite_master WHERE name = 'elements_session'"),
            std::vector<std::string>{"elements_session"});
}

TEST_F(Queries, ListingByOwnerFiltersBothTables) {
  Element mine = gadget("g1");
  mine.element_owner_id = "ann";
  Element theirs = gadget("g2");
  theirs.element_owner_id = "bob";
  Element mine_temp = gadget("g3");
  mine_temp.element_owner_id = "ann";
  // Has the right owner but the wrong type. Temporary elements of different types share one table,
  // so the query has to filter by type there too.
  Element other_type = make_element("n1", "Note");
  other_type.element_owner_id = "ann";
  ASSERT_TRUE(store->insert_element(mine));
  ASSERT_TRUE(store->insert_element(theirs));
  ASSERT_TRUE(store->cache_element(mine_temp));
  ASSERT_TRUE(store->cache_element(other_type));
  EXPECT_EQ(ids(store->list_elements_by_owner_and_type("ann", "Gadget")), (std::vector<std::string>{"g1", "g3"}));
}

// The listing of keys and blobs lists what the full listing lists, in its order, a temporary copy
// of a stored element left out, and reads nothing but the id, the type and the blob.
TEST_F(Queries, ListingBlobsByOwnerListsTheFullListingsElementsWithTheirBlobsAlone) {
  // Fills the other fields as well, so that a listing which read more than it should would differ
  // from the expected element.
  const auto owned = [](std::string id, std::string blob) {
    Element e = make_element(std::move(id), "Gadget");
    e.element_owner_id = "ann";
    e.element_topic = "t";
    e.element_meta_data = R"({"m":1})";
    e.element_revision = "r";
    e.element_data_blob = bytes_of(blob);
    return e;
  };
  // Inserted as g2, then g1, so that insertion order and id order differ and the comparison of the
  // two listings says something about order.
  ASSERT_TRUE(store->insert_element(owned("g2", "durable two")));
  ASSERT_TRUE(store->insert_element(owned("g1", "durable one")));
  ASSERT_TRUE(store->cache_element(owned("g1", "temporary one")));
  ASSERT_TRUE(store->cache_element(owned("g3", "temporary three")));
  Element other = owned("g4", "another owner's");
  other.element_owner_id = "bob";
  ASSERT_TRUE(store->insert_element(other));

  auto full = store->list_elements_by_owner_and_type("ann", "Gadget");
  auto blobs = store->list_element_blobs_by_owner_and_type("ann", "Gadget");
  ASSERT_EQ(ids(blobs), ids(full));
  // g1 and g2 are durable and g3 is temporary; the temporary copy of g1 does not count again.
  EXPECT_EQ(ids(blobs).size(), 3u);
  for (std::size_t i = 0; i < blobs->size(); ++i) {
    // Starts from an element with just id and type and adds the blob, so topic, owner, metadata
    // and revision must be at their defaults.
    Element expected = make_element((*full)[i].element_id, "Gadget");
    expected.element_data_blob = (*full)[i].element_data_blob;
    EXPECT_EQ((*blobs)[i], expected);
  }
  for (const Element& e : *blobs) {
    if (e.element_id == "g1") {
      EXPECT_EQ(e.element_data_blob, bytes_of("durable one"));
    }
  }
}

TEST_F(Queries, TopicFindsCompareExactly) {
  // Has no topic. Searching for the empty topic below must not find it: unset and empty are
  // different.
  Element a = make_element("s1", "Session");
  Element b = make_element("s2", "Session");
  b.element_topic = "ABC";
  Element c = make_element("s3", "Session");
  // Neither a trailing space nor a change of case may match, so "abc" leads to s4 alone.
  c.element_topic = "abc ";
  Element d = make_element("s4", "Session");
  d.element_topic = "abc";
  d.element_owner_id = "ann";
  for (const auto& e : {a, b, c, d}) ASSERT_TRUE(store->insert_element(e));
  auto found = store->find_element_by_topic("Session", "abc");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->element_id, "s4");
  EXPECT_EQ(store->find_element_by_topic("Session", "")->has_value(), false);
  // The topic exists but belongs to ann, so a search on behalf of bob comes back empty without an
  // error.
  EXPECT_EQ(store->find_owned_element_by_topic("bob", "Session", "abc")->has_value(), false);
  EXPECT_EQ((*store->find_owned_element_by_topic("ann", "Session", "abc"))->element_id, "s4");
}

TEST_F(Queries, AnOwnersTopicIsFoundThroughTheInterfaceOnTheStoreAndInsideATransaction) {
  for (const auto& e : {owned_session("s1", "tok", "ann"), owned_session("s2", "tok", "bob")}) {
    ASSERT_TRUE(store->insert_element(e));
  }
  const struct {
    std::string_view owner;
    std::string_view topic;
    std::optional<std::string_view> found;
  } kCases[] = {
      {"ann", "tok", "s1"}, {"bob", "tok", "s2"}, {"cy", "tok", std::nullopt}, {"ann", "other", std::nullopt}};
  // Takes the interface that the store and the transaction handle share, so the same cases run on
  // both and must give the same answers.
  const auto expect_cases = [&](ElementStoreAccess& access) {
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.owner) + " " + std::string(c.topic));
      auto found = access.find_owned_element_by_topic(c.owner, "Session", c.topic);
      ASSERT_TRUE(found) << fmt_core_error(found.error());
      EXPECT_EQ(found->has_value() ? std::optional<std::string_view>((*found)->element_id) : std::nullopt, c.found);
    }
  };
  expect_cases(*store);
  ASSERT_TRUE(store->in_transaction([&](ElementStoreAccess& joined) -> Status {
    expect_cases(joined);
    return {};
  }));
}

TEST_F(Queries, TopicFindsReadOnlyTheRowsOfTheirTopic) {
  // Found through the topic index: a row of another topic that cannot be read is never touched.
  ASSERT_TRUE(store->insert_element(make_element("s0", "Session")));
  // SQLite keeps this text in the time column because it cannot be turned into a number, and
  // reading the row then fails. The full listing fails below for that reason.
  raw().exec("INSERT INTO elements_session (element_id, element_type, element_topic, element_time_start) "
             "VALUES ('s-bad', 'Session', 'other', 'not a number')");
  EXPECT_FALSE(store->list_elements_by_type("Session"));
  ASSERT_TRUE(store->insert_element(owned_session("s1", "tok", "ann")));
  ASSERT_TRUE(store->insert_element(owned_session("s2", "tok", "ann")));
  auto found = store->find_element_by_topic("Session", "tok");
  ASSERT_TRUE(found) << fmt_core_error(found.error());
  ASSERT_TRUE(*found);
  // s1 and s2 share topic and owner; the one inserted first is returned.
  EXPECT_EQ((*found)->element_id, "s1");
  EXPECT_EQ((*store->find_owned_element_by_topic("ann", "Session", "tok"))->element_id, "s1");
  // Proves that the row really is unreadable: asking for its own topic does fail.
  EXPECT_FALSE(store->find_element_by_topic("Session", "other"));
}

TEST_F(Queries, TopicFindsSeeTemporaryRowsAsTheListingDoes) {
  // Durable rows come first; a temporary copy of a stored element is not seen; a temporary-only
  // element is.
  Element stored = make_element("t1", "Session");
  stored.element_topic = "durable";
  ASSERT_TRUE(store->insert_element(stored));
  // Written by hand to give the temporary copy of t1 a different topic from the durable row. If
  // the search looked at temporary rows alone, it would wrongly find t1 under "shadowed".
  raw().exec("INSERT INTO temporary_elements (element_id, element_type, element_topic) "
             "VALUES ('t1', 'Session', 'shadowed')");
  Element loose = make_element("t2", "Session");
  loose.element_topic = "durable";
  loose.element_owner_id = "bob";
  ASSERT_TRUE(store->cache_element(loose));
  Element only_temporary = make_element("t3", "Session");
  only_temporary.element_topic = "loose";
  only_temporary.element_owner_id = "bob";
  ASSERT_TRUE(store->cache_element(only_temporary));

  // t1 and t2 both have this topic; the durable t1 comes first.
  EXPECT_EQ((*store->find_element_by_topic("Session", "durable"))->element_id, "t1");
  EXPECT_FALSE(*store->find_element_by_topic("Session", "shadowed"));
  EXPECT_EQ((*store->find_element_by_topic("Session", "loose"))->element_id, "t3");
  // t1 does not belong to bob, so the search moves on to his temporary t2.
  EXPECT_EQ((*store->find_owned_element_by_topic("bob", "Session", "durable"))->element_id, "t2");
  EXPECT_EQ((*store->find_owned_element_by_topic("bob", "Session", "loose"))->element_id, "t3");
  EXPECT_FALSE(*store->find_owned_element_by_topic("ann", "Session", "loose"));
}

TEST_F(Queries, TheCachedElementsOfATypeAreThatTypesAlone) {
  // Inserting also fills the cache, so g1 is expected beside g2, which was only cached.
  ASSERT_TRUE(store->insert_element(gadget("g1")));
  ASSERT_TRUE(store->cache_element(gadget("g2")));
  ASSERT_TRUE(store->insert_element(make_element("n1", "Note")));
  auto cached = store->cached_elements_of_type("Gadget");
  ASSERT_TRUE(cached);
  std::vector<std::string> found;
  for (const auto& e : *cached) found.push_back(e.element_id);
  std::ranges::sort(found);
  EXPECT_EQ(found, (std::vector<std::string>{"g1", "g2"}));
}

TEST_F(Queries, SettingFindsReadTheNameThenTheGroupPath) {
  // A setting_name that is text decides alone, so the third case fails although its group_path
  // fits. The 5 in the first case is not text, so group_path is used. Metadata that is not JSON is
  // compared as a whole.
  struct Case {
    std::string meta, setting;
    bool matches;
  } cases[] = {
      {R"({"setting_name": 5, "group_path": "x"})", "x", true},
      {R"({"setting_name": "y", "group_path": "x"})", "y", true},
      {R"({"setting_name": "y", "group_path": "x"})", "x", false},
      {"x", "x", true},
      {R"({"other":"x"})", "x", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    Element e = make_element(fmt::format("set{}", n), "UserSetting");
    // Each case gets its own owner, so rows left by earlier cases cannot match. The counter moves
    // on here, after the id has used it.
    e.element_owner_id = fmt::format("owner{}", n++);
    e.element_meta_data = c.meta;
    ASSERT_TRUE(store->insert_element(e));
    auto found = store->find_owned_setting_element(*e.element_owner_id, "UserSetting", c.setting);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->has_value(), c.matches) << c.meta << " / " << c.setting;
  }
}

TEST_F(Queries, MetaSearchUsesTheExposedColumnOrJsonExtract) {
  Element user = make_element("u1", "User");
  user.element_meta_data = R"({"email":"ann@x.org"})";
  Element temp_user = make_element("u2", "User");
  temp_user.element_meta_data = R"({"email":"ann@x.org"})";
  ASSERT_TRUE(store->insert_element(user));
  ASSERT_TRUE(store->cache_element(temp_user));
  // "$.EMAIL" reaches the durable column attr_email; the temporary query looks for "EMAIL" exactly.
  EXPECT_EQ(ids(store->find_elements_by_meta("User", "$.EMAIL", "ann@x.org")), std::vector<std::string>{"u1"});
  // Here the path also fits the temporary row's metadata, so u2 joins the durable u1.
  EXPECT_EQ(ids(store->find_elements_by_meta("User", "$.email", "ann@x.org")), (std::vector<std::string>{"u1", "u2"}));
  EXPECT_TRUE(ids(store->find_elements_by_meta("User", "$.email", "bob@x.org")).empty());
}

TEST_F(Queries, MetaSearchComparesTypedColumnsByTheirType) {
  ASSERT_TRUE(store->insert_element(gadget("g1", R"({"score": 7, "rank": 7, "ratio": 0.5, "flag": true})")));
  // Exposed INTEGER column: the text 7 becomes the number 7.
  EXPECT_EQ(ids(store->find_elements_by_meta("Gadget", "$.score", "7")), std::vector<std::string>{"g1"});
  // Not exposed: json_extract gives the number 7, which never equals the text '7'.
  EXPECT_TRUE(ids(store->find_elements_by_meta("Gadget", "$.rank", "7")).empty());
  // The search text is converted to the column's type, so "0.5" matches the number 0.5 and "TRUE",
  // whatever its case, matches true. Compared as text against json_extract, neither would match.
  EXPECT_EQ(ids(store->find_elements_by_meta("Gadget", "$.ratio", "0.5")), std::vector<std::string>{"g1"});
  EXPECT_EQ(ids(store->find_elements_by_meta("Gadget", "$.flag", "TRUE")), std::vector<std::string>{"g1"});
  // A nested path never takes the shortcut.
  ASSERT_TRUE(store->insert_element(gadget("g2", R"({"a":{"b":"c"}})")));
  // Read with json_extract, where the stored value is itself text and so equals "c".
  EXPECT_EQ(ids(store->find_elements_by_meta("Gadget", "$.a.b", "c")), std::vector<std::string>{"g2"});
}

TEST_F(Queries, LoadPersistedElementsReplacesTheCache) {
  ASSERT_TRUE(store->insert_element(gadget("g1")));
  ASSERT_TRUE(store->insert_element(make_element("u1", "User")));
  ASSERT_TRUE(store->cache_element(make_element("t1", "Note")));
  // Removes the row without the store knowing, so g1 stays in the cache until the reload drops it.
  raw().exec("DELETE FROM elements_gadget");
  raw().exec("CREATE TABLE elements_leftover (element_id TEXT)");  // a table of no enabled type
  auto loaded = store->load_persisted_elements();
  // Durable elements come first and temporary ones after them. The leftover table has no column
  // but the id and must be skipped, not read.
  EXPECT_EQ(ids(loaded), (std::vector<std::string>{"u1", "t1"}));
  EXPECT_EQ(cached_ids(), (std::vector<std::string>{"Note:t1", "User:u1"}));
}

// Each round a reload and a write (insert, update, delete) start together while a reader keeps
// copying the whole cache, which holds the cache lock for long stretches; whatever the order,
// the cache afterwards holds exactly what the database holds.
TEST_F(Queries, AWriteRacingAReloadLeavesTheCacheEqualToTheDatabase) {
  // Ids g0 to g399 leave room for each round to change different rows: updates touch g1 to g60 and
  // deletions g201 to g260, so no write hits an element that is already gone.
  std::vector<Element> seed;
  for (int i = 0; i < 400; ++i) seed.push_back(gadget(fmt::format("g{}", i), R"({"round":0})"));
  ASSERT_TRUE(store->save_elements_batch(seed));
  std::atomic<bool> done = false;
  std::thread reader([&] {
    while (!done) (void)store->storage_snapshot();
  });
  auto database_as_map = [&] {
    std::map<std::string, Element> out;
    auto loaded = store->load_all_elements();
    EXPECT_TRUE(loaded);
    // The key is built from e before the move takes effect, because emplace receives a reference
    // and moves only when it makes the entry.
    for (auto& e : *loaded) out.emplace(element_cache_key(e.element_type, e.element_id), std::move(e));
    return out;
  };
  auto cache_as_map = [&] {
    auto snapshot = store->storage_snapshot();
    EXPECT_TRUE(snapshot);
    return std::map<std::string, Element>(snapshot->elements.begin(), snapshot->elements.end());
  };
  int mismatches = 0;
  for (int round = 1; round <= 60 && mismatches == 0; ++round) {
    // Both threads wait until the other has arrived, which makes it likely that the reload and the
    // writes overlap.
    std::latch start(2);
    std::thread reload([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(store->load_persisted_elements());
    });
    std::thread write([&] {
      start.arrive_and_wait();
      EXPECT_TRUE(store->insert_element(gadget(fmt::format("new{}", round))));
      // Doubled braces are literal ones for fmt, so round 7 writes {"round":7} to g7.
      EXPECT_TRUE(store->update_element(gadget(fmt::format("g{}", round), fmt::format(R"({{"round":{}}})", round))));
      EXPECT_TRUE(store->delete_element(fmt::format("g{}", 200 + round), "Gadget"));
    });
    reload.join();
    write.join();
    // Compared after both threads have been joined, when no write is under way; the reader only
    // copies. The loop ends at the first mismatch.
    if (cache_as_map() != database_as_map()) ++mismatches;
  }
  // The reader loops until this is set. It must be joined before the function ends, since
  // destroying a running std::thread terminates the program.
  done = true;
  reader.join();
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Queries, FailedLoadLeavesTheCacheAsItWas) {
  ASSERT_TRUE(store->insert_element(gadget("g1")));
  // The X'..' form is a blob literal, which SQLite stores as a blob even in a text column.
  // element_type is the second column, hence index 1 in the message.
  raw().exec("INSERT INTO elements_note (element_id, element_type) VALUES ('n1', X'6e')");
  auto loaded = store->load_persisted_elements();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(fmt_core_error(loaded.error()), "Storage error: Invalid column type Blob at index: 1, name: element_type");
  // The new contents replace the cache only once the whole load has succeeded, so g1 is still
  // there after the failure.
  EXPECT_EQ(cached_ids(), std::vector<std::string>{"Gadget:g1"});
}

}  // namespace
}  // namespace fellgrove
