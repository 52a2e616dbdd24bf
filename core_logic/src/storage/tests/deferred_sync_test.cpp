// A call record's insert does not wait for the disk, yet the row is in the file once the insert
// returns: it survives the process being killed right after. Other writes still wait.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/deferred_sync.hpp"
#include "storage/store_transaction.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

Element record(std::string id, std::string type = "APIRequest") {
  Element element = testing::make_element(std::move(id), std::move(type));
  element.element_topic = "wordpress/orlendel-member";
  element.element_data_blob = testing::bytes_of(R"({"InputSource":"LocalDB","it":{"Method":"POST"}})");
  return element;
}

std::shared_ptr<StorageState> open_in(const std::filesystem::path& folder) {
  const std::vector<std::string> dimensions = {"APIs"};
  auto store = new_storage_state(testing::boot_config_in(folder), "Record Test", "com.example.records",
                                 std::span<const std::string>(dimensions));
  if (!store || !(*store)->initialize_storage()) return nullptr;
  return *store;
}

TEST(DeferredSync, ACallRecordSurvivesAProcessKilledRightAfterItsInsert) {
  testing::TempFolder folder;
  ASSERT_TRUE(open_in(folder.path()));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only plain exits from here: the child must not run the parent's test teardown.
    auto store = open_in(folder.path());
    if (!store || !store->insert_element(record("APIReq-1"))) ::_exit(3);
    ::kill(::getpid(), SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  auto reopened = open_in(folder.path());
  ASSERT_TRUE(reopened);
  auto found = reopened->get_element("APIReq-1", "APIRequest");
  ASSERT_TRUE(found) << fmt_core_error(found.error());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->element_data_blob, record("APIReq-1").element_data_blob);
}

TEST(DeferredSync, OnlyTheRecordsInsertLeavesOutTheWaitAndTheLevelIsSetBack) {
  EXPECT_TRUE(commits_without_disk_wait("APIRequest"));
  EXPECT_TRUE(commits_without_disk_wait("APIResponse"));
  for (const char* type : {"APIEndpoint", "UserSetting", "Session", "apirequest", ""}) {
    EXPECT_FALSE(commits_without_disk_wait(type)) << type;
  }

  testing::TempFolder folder;
  auto store = open_in(folder.path());
  ASSERT_TRUE(store);
  auto level = [&] { return store->default_connection([](StoreConnection& c) { return sync_level(c); }); };
  const auto before = level();
  ASSERT_TRUE(before) << fmt_core_error(before.error());
  ASSERT_GT(*before, 1) << "the store is expected to wait for the disk by default";

  ASSERT_TRUE(store->insert_element(record("APIReq-1")));
  EXPECT_EQ(level(), before);
  ASSERT_TRUE(store->insert_element(record("APIRes-1", "APIResponse")));
  EXPECT_EQ(level(), before);
  // A failed insert (the id is taken) sets the level back too.
  EXPECT_FALSE(store->insert_element(record("APIReq-1")));
  EXPECT_EQ(level(), before);
  // Inside a transaction the level cannot change; the record is written all the same.
  EXPECT_TRUE(store->in_transaction([](StoreTransaction& t) { return t.insert_element(record("APIReq-2")); }));
  EXPECT_EQ(level(), before);
}

}  // namespace
}  // namespace fellgrove
