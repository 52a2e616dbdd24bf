// The product folder: only the member can read it and the store's files whatever the umask, and
// one program at a time holds it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "storage/product_folder_lock.hpp"
#include "storage/tests/store_fixture.hpp"
#include "support/file_modes.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScopedUmask;
using testing::TempFolder;

TEST(ProductFolder, TheFolderAndTheStoresFilesAreTheMembersAloneUnderAUmaskOf022) {
  TempFolder temp;
  ::chmod(temp.path().c_str(), 0755);
  ScopedUmask umask(022);
  auto store = testing::open_test_store(temp.path());
  ASSERT_TRUE(store->initialize_storage());
  ASSERT_TRUE(store->set_engine_metadata("k", "v"));
  const fs::path db = store->database_path();
  EXPECT_EQ(mode_of(temp.path()), 0755) << "the folder the product folder is made in stays as it was";
  EXPECT_EQ(mode_of(store->product_dir()), 0700);
  for (const fs::path& file : {db, fs::path(db.string() + "-wal"), fs::path(db.string() + "-shm"),
                               store->product_dir() / kRunMarkerFileName}) {
    EXPECT_EQ(mode_of(file), 0600) << file;
  }
}

TEST(ProductFolder, OneHolderAtATimeAndTheLockIsFreeAgainWhenItsHolderGoes) {
  TempFolder temp;
  ScopedUmask umask(022);
  auto first = ProductFolderLock::try_hold(temp.path());
  ASSERT_TRUE(first) << fmt_core_error(first.error());
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(mode_of(temp.path() / kProductFolderLockFileName), 0600);
  auto second = ProductFolderLock::try_hold(temp.path());
  ASSERT_TRUE(second) << fmt_core_error(second.error());
  EXPECT_FALSE(second->has_value()) << "held by the first";
  first->reset();
  auto third = ProductFolderLock::try_hold(temp.path());
  ASSERT_TRUE(third) << fmt_core_error(third.error());
  EXPECT_TRUE(third->has_value());
}

TEST(ProductFolder, ALockFileThatCannotBeOpenedIsAnErrorThatNamesIt) {
  TempFolder temp;
  fs::create_directory(temp.path() / kProductFolderLockFileName);
  auto held = ProductFolderLock::try_hold(temp.path());
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().kind, ErrorKind::Storage);
  EXPECT_TRUE(held.error().message.starts_with("Failed to lock the product folder with " +
                                               (temp.path() / kProductFolderLockFileName).string() + ": "))
      << held.error().message;
}

}  // namespace
}  // namespace fellgrove
