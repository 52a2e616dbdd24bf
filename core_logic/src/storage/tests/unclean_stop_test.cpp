// After a run that did not stop cleanly the store checks its file before it writes to it, and a
// damaged file stops the opening with a text that names it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;
using testing::RawDatabase;
using testing::TempFolder;

std::string bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A store left open (as by a killed run), its file cut to half after a checkpoint.
std::shared_ptr<StorageState> damaged_by_an_unclean_stop(const fs::path& folder) {
  auto running = testing::open_test_store(folder);
  EXPECT_TRUE(running->initialize_storage());
  RawDatabase(running->database_path()).exec("PRAGMA wal_checkpoint(TRUNCATE)");
  fs::resize_file(running->database_path(), fs::file_size(running->database_path()) / 2);
  return running;
}

TEST(UncleanStop, ADamagedFileIsRefusedWithItsNameAndLeftAsItWas) {
  TempFolder temp;
  auto killed = damaged_by_an_unclean_stop(temp.path());
  const fs::path db = killed->database_path();
  ASSERT_TRUE(fs::exists(db.parent_path() / kRunMarkerFileName));
  const std::string before = bytes_of(db);

  auto next = testing::open_test_store(temp.path());
  auto opened = next->initialize_storage();
  ASSERT_FALSE(opened.has_value());
  const std::string text = fmt_core_error(opened.error());
  EXPECT_TRUE(text.starts_with("Storage error: The database \"" + db.string() + "\" is damaged (")) << text;
  EXPECT_NE(text.find("restore a backup"), std::string::npos) << text;
  EXPECT_EQ(bytes_of(db), before) << "nothing was written to the damaged file";
  EXPECT_FALSE(next->initialize_storage().has_value()) << "and a second try refuses it too";
}

TEST(UncleanStop, AfterACleanStopTheFileIsNotChecked) {
  TempFolder temp;
  fs::path marker;
  {
    auto first = testing::open_test_store(temp.path());
    ASSERT_TRUE(first->initialize_storage());
    marker = first->product_dir() / kRunMarkerFileName;
    first->record_clean_stop();
    EXPECT_FALSE(fs::exists(marker));
    fs::resize_file(first->database_path(), fs::file_size(first->database_path()) / 2);
    auto reopened = testing::open_test_store(temp.path());
    EXPECT_TRUE(reopened->initialize_storage().has_value()) << "not checked after a clean stop";
    EXPECT_TRUE(fs::exists(marker));
  }
  EXPECT_FALSE(fs::exists(marker)) << "an orderly end records the clean stop";
}

}  // namespace
}  // namespace fellgrove
