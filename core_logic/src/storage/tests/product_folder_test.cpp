// The product folder: only the member can read it and the store's files whatever the umask, one
// program at a time holds it, and one that another account owns or may write is refused.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "storage/product_folder_lock.hpp"
#include "storage/product_folder_ownership.hpp"
#include "storage/tests/store_fixture.hpp"
#include "support/file_modes.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;
using testing::give_to_other_account;
using testing::mode_of;
using testing::ScopedUmask;
using testing::TempFolder;

TEST(ProductFolder, TheFolderAndTheStoresFilesAreTheMembersAloneUnderAUmaskOf022) {
  TempFolder temp;
  ::chmod(temp.path().c_str(), 0755);
  // Under this umask a folder made with default modes would be 0755 and a file 0644. The 0700 and
  // 0600 below therefore have to come from the store itself.
  ScopedUmask umask(022);
  auto store = testing::open_test_store(temp.path());
  ASSERT_TRUE(store->initialize_storage());
  // A write makes SQLite create the -wal and -shm files. They must be checked while the store is
  // still open, because SQLite normally removes them when the last connection closes.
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
  // Two layers: the outer result says whether the lock file could be used, the inner optional
  // whether the lock was obtained. A folder already held is a success with an empty optional, not
  // an error.
  ASSERT_TRUE(first->has_value());
  EXPECT_EQ(mode_of(temp.path() / kProductFolderLockFileName), 0600);
  auto second = ProductFolderLock::try_hold(temp.path());
  ASSERT_TRUE(second) << fmt_core_error(second.error());
  EXPECT_FALSE(second->has_value()) << "held by the first";
  // Destroying the lock object releases the hold; the lock file may stay, since the third attempt
  // succeeds either way.
  first->reset();
  auto third = ProductFolderLock::try_hold(temp.path());
  ASSERT_TRUE(third) << fmt_core_error(third.error());
  EXPECT_TRUE(third->has_value());
}

TEST(ProductFolder, ALockFileThatCannotBeOpenedIsAnErrorThatNamesIt) {
  TempFolder temp;
  // A directory under the lock file's name makes the open fail, whatever rights the test runs
  // with.
  fs::create_directory(temp.path() / kProductFolderLockFileName);
  auto held = ProductFolderLock::try_hold(temp.path());
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().kind, ErrorKind::Storage);
  EXPECT_TRUE(held.error().message.starts_with("Failed to lock the product folder with " +
                                               (temp.path() / kProductFolderLockFileName).string() + ": "))
      << held.error().message;
}

TEST(ProductFolder, OneThatAnotherAccountOwnsOrMayWriteIsRefusedWithWhatToDo) {
  TempFolder temp;
  const fs::path product = temp.path() / "My Solvenar App Files";
  const fs::path db = product / "elements.db";
  const std::string me = "uid " + std::to_string(::geteuid());
  struct Case {
    ForeignEntry entry;
    std::string text;
  };
  // These entries are made up and nothing on disk has to match them, since the function only words
  // the message. The owner cases expect uid 65534 to be called nobody and uid 4242 to have no name
  // on the machine. The mode appears only in the writer cases.
  const Case cases[] = {
      {{product, ForeignEntry::Hold::owner, 65534, 0777},
       "Security error: The product folder \"" + product.string() + "\" belongs to another account (uid 65534, "
       "nobody). Nothing in the folder was read or written. Move it away, or give it to this account (" + me},
      {{db, ForeignEntry::Hold::owner, 4242, 0666},
       "Security error: \"" + db.string() + "\" in the product folder belongs to another account (uid 4242). "
       "Nothing in the folder was read or written. Move it away, or give it to this account (" + me},
      {{product, ForeignEntry::Hold::writer, ::geteuid(), 0777},
       "Security error: Other accounts can write the product folder \"" + product.string() + "\" (mode 0777). "
       "Nothing in the folder was read or written. Check that what it holds is yours as it stands and take their "
       "access away (chmod go-w), then start again"},
      {{db, ForeignEntry::Hold::writer, ::geteuid(), 0664},
       "Security error: Other accounts can write \"" + db.string() + "\" in the product folder (mode 0664). "
       "Nothing in the folder was read or written. Check that it is yours as it stands and take their access away "
       "(chmod go-w), then start again"},
  };
  for (const Case& c : cases) {
    const std::string text = fmt_core_error(foreign_product_entry_error(product, c.entry));
    // The owner texts stop after this account's uid, because its name may follow there and differs
    // between machines. The fixed ending is checked separately below.
    EXPECT_TRUE(text.starts_with(c.text)) << text;
    if (c.entry.hold == ForeignEntry::Hold::owner) {
      EXPECT_TRUE(text.ends_with(") if it is yours, then start again")) << text;
    }
  }

  // The member's own folder passes; another account's is refused.
  fs::create_directory(product);
  EXPECT_TRUE(check_product_folder_ownership(product));
  // Giving a folder away needs rights the test may lack. The helper then returns the reason, and
  // the test is skipped from here on with the checks above already made.
  if (const std::string cannot = give_to_other_account(product); !cannot.empty()) GTEST_SKIP() << cannot;
  auto refused = check_product_folder_ownership(product);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ErrorKind::Security);
  // The first case fits because the helper hands the folder to uid 65534, the one that case names.
  EXPECT_TRUE(fmt_core_error(refused.error()).starts_with(cases[0].text)) << fmt_core_error(refused.error());
}

}  // namespace
}  // namespace fellgrove
