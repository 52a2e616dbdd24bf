// A call record's insert does not wait for the disk, yet the row is in the file once the insert
// returns: it survives the process being killed right after. Other writes still wait.

#include <gtest/gtest.h>

#include "storage/commit_wait.hpp"
#include "storage/store_transaction.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::call_record;
using testing::open_records_store;

TEST(CommitWait, ACallRecordSurvivesAProcessKilledRightAfterItsInsert) {
  testing::TempFolder folder;
  ASSERT_TRUE(open_records_store(folder.path()));
  ASSERT_TRUE(testing::killed_right_after([&]() -> std::shared_ptr<void> {
    auto store = open_records_store(folder.path());
    if (!store || !store->insert_element(call_record("APIReq-1"))) return nullptr;
    return store;
  }));

  auto reopened = open_records_store(folder.path());
  ASSERT_TRUE(reopened);
  auto found = reopened->get_element("APIReq-1", "APIRequest");
  ASSERT_TRUE(found) << fmt_core_error(found.error());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->element_data_blob, call_record("APIReq-1").element_data_blob);
}

TEST(CommitWait, OnlyTheRecordsInsertLeavesOutTheWaitAndTheLevelIsSetBack) {
  EXPECT_TRUE(commits_without_disk_wait("APIRequest"));
  EXPECT_TRUE(commits_without_disk_wait("APIResponse"));
  for (const char* type : {"APIEndpoint", "UserSetting", "Session", "apirequest", ""}) {
    EXPECT_FALSE(commits_without_disk_wait(type)) << type;
  }

  testing::TempFolder folder;
  auto store = open_records_store(folder.path());
  ASSERT_TRUE(store);
  auto level = [&] { return store->default_connection([](StoreConnection& c) { return sync_level(c); }); };
  const auto before = level();
  ASSERT_TRUE(before) << fmt_core_error(before.error());
  ASSERT_GT(*before, 1) << "the store is expected to wait for the disk by default";

  ASSERT_TRUE(store->insert_element(call_record("APIReq-1")));
  EXPECT_EQ(level(), before);
  ASSERT_TRUE(store->insert_element(call_record("APIRes-1", "APIResponse")));
  EXPECT_EQ(level(), before);
  // A failed insert (the id is taken) sets the level back too.
  EXPECT_FALSE(store->insert_element(call_record("APIReq-1")));
  EXPECT_EQ(level(), before);
  // Inside a transaction the level cannot change; the record is written all the same.
  EXPECT_TRUE(store->in_transaction([](StoreTransaction& t) { return t.insert_element(call_record("APIReq-2")); }));
  EXPECT_EQ(level(), before);
}

}  // namespace
}  // namespace fellgrove
