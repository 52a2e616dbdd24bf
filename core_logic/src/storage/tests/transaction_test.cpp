// Several store operations as one transaction: inside it they see their own writes; the file and
// the cache take them all at the commit, or none when the body or the commit fails.

#include <gtest/gtest.h>

#include "storage/store_transaction.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::bytes_of;
using testing::make_element;
using testing::RawDatabase;
using testing::TempFolder;

using Texts = std::pair<std::string, std::string>;

Element note(std::string id, std::string_view text) {
  Element e = make_element(std::move(id), "Note");
  e.element_owner_id = "owner";
  e.element_data_blob = bytes_of(text);
  return e;
}

class Transaction : public ::testing::Test {
 protected:
  void SetUp() override {
    store = testing::open_test_store(temp.path());
    ASSERT_TRUE(store && store->insert_element(note("kept", "old")));
    ASSERT_TRUE(store->insert_element(note("gone", "old")));
  }
  // The note's text as the store answers it (the cache first) and as the file holds it.
  Texts text_of(std::string_view id) {
    auto found = store->get_element(id, "Note");
    const std::string cached = found && *found ? std::string((*found)->element_data_blob->begin(),
                                                             (*found)->element_data_blob->end())
                                               : "(none)";
    const auto rows = RawDatabase(store->database_path())
                          .column("SELECT CAST(element_data_blob AS TEXT) FROM elements_note WHERE element_id = '" +
                                  std::string(id) + "'");
    return {cached, rows.empty() ? "(none)" : rows.front()};
  }
  // Changes "kept", adds "new" and removes "gone", checking that each is seen inside; then
  // answers `outcome`.
  Status write_three(ElementStoreAccess& tx, Status outcome) {
    EXPECT_TRUE(tx.update_element(note("kept", "changed")));
    EXPECT_TRUE(tx.insert_element(note("new", "added")));
    EXPECT_TRUE(tx.delete_element("gone", "Note"));
    auto kept = tx.get_element("kept", "Note");
    EXPECT_TRUE(kept && *kept && (*kept)->element_data_blob == bytes_of("changed"));
    auto gone = tx.get_element("gone", "Note");
    EXPECT_TRUE(gone && !*gone);
    auto listed = tx.list_elements_by_owner_and_type("owner", "Note");
    EXPECT_TRUE(listed && listed->size() == 2u);
    return outcome;
  }
  TempFolder temp;
  std::shared_ptr<StorageState> store;
};

TEST_F(Transaction, ACommittedBodyReachesTheFileAndTheCacheTogether) {
  ASSERT_TRUE(store->in_transaction([&](StoreTransaction& tx) { return write_three(tx, {}); }));
  EXPECT_EQ(text_of("kept"), Texts("changed", "changed"));
  EXPECT_EQ(text_of("new"), Texts("added", "added"));
  EXPECT_EQ(text_of("gone"), Texts("(none)", "(none)"));
}

TEST_F(Transaction, AFailedBodyLeavesTheFileAndTheCacheAsTheyWere) {
  const Status refused = fail(CoreError::validation("no"));
  // A nested transaction joins the outer one: its writes are undone with it.
  const Status outcome = store->in_transaction([&](StoreTransaction& tx) {
    return tx.in_transaction([&](StoreTransaction& inner) { return write_three(inner, refused); });
  });
  ASSERT_FALSE(outcome);
  EXPECT_EQ(fmt_core_error(outcome.error()), "Validation error: no");
  for (const char* id : {"kept", "gone"}) EXPECT_EQ(text_of(id), Texts("old", "old"));
  EXPECT_EQ(text_of("new"), Texts("(none)", "(none)"));
  // The connection is free again and writes on its own.
  EXPECT_TRUE(store->update_element(note("kept", "later")));
  EXPECT_EQ(text_of("kept"), Texts("later", "later"));
}

TEST_F(Transaction, AFailedStatementInsideFailsOnlyItselfUnlessTheBodyGivesUp) {
  ASSERT_TRUE(store->in_transaction([&](StoreTransaction& tx) -> Status {
    auto twice = tx.insert_element(note("kept", "again"));
    EXPECT_FALSE(twice) << "the id is stored";
    EXPECT_FALSE(tx.insert_element(make_element("x", "Stray"))) << "a type that is not enabled";
    return tx.update_element(note("kept", "changed"));
  }));
  EXPECT_EQ(text_of("kept"), Texts("changed", "changed"));
}

// Code written against the interface gets the same transaction from the store, and a nested one
// begun through the interface joins it.
class InterfaceTransaction : public Transaction {
 protected:
  Status run_nested(Status outcome) {
    ElementStoreAccess& access = *store;
    return access.in_transaction([&](ElementStoreAccess& tx) {
      return tx.in_transaction([&](ElementStoreAccess& inner) { return write_three(inner, outcome); });
    });
  }
};

TEST_F(InterfaceTransaction, ACommittedBodyIsKept) {
  ASSERT_TRUE(run_nested({}));
  EXPECT_EQ(text_of("kept"), Texts("changed", "changed"));
  EXPECT_EQ(text_of("new"), Texts("added", "added"));
  EXPECT_EQ(text_of("gone"), Texts("(none)", "(none)"));
}

TEST_F(InterfaceTransaction, AFailedBodyIsUndone) {
  const Status outcome = run_nested(fail(CoreError::validation("no")));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(fmt_core_error(outcome.error()), "Validation error: no");
  for (const char* id : {"kept", "gone"}) EXPECT_EQ(text_of(id), Texts("old", "old"));
  EXPECT_EQ(text_of("new"), Texts("(none)", "(none)"));
}

}  // namespace
}  // namespace fellgrove
