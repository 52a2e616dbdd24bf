// Files only the member can read: what is made is 0700 or 0600 whatever the umask, what is found
// wider is narrowed, links and the shared folder a private one is made in are left alone.

#include "support/private_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "support/file_modes.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::ScopedUmask;
using testing::TempFolder;

TEST(PrivateFiles, FoldersAreMadePrivateBelowTheSharedFolderWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TempFolder temp;
    ScopedUmask umask(mask);
    const fs::path shared = temp.path() / "Documents";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    fs::create_directory(shared / "found");
    ::chmod((shared / "found").c_str(), 0775);
    ASSERT_FALSE(make_private_folders(shared / "found" / "made" / "deeper", shared));
    EXPECT_EQ(mode_of(shared), 0755) << "the shared folder is the member's";
    EXPECT_EQ(mode_of(shared / "found"), 0700);
    EXPECT_EQ(mode_of(shared / "found" / "made"), 0700);
    EXPECT_EQ(mode_of(shared / "found" / "made" / "deeper"), 0700);
  }
}

TEST(PrivateFiles, AFileWhereAFolderShouldBeIsAnError) {
  TempFolder temp;
  std::ofstream(temp.path() / "blocker") << "x";
  EXPECT_TRUE(make_private_folders(temp.path() / "blocker" / "inner", temp.path()));
  EXPECT_TRUE(make_private_folders(temp.path() / "blocker", temp.path()));
}

TEST(PrivateFiles, FilesAreCreated0600WhateverTheUmaskAndFoundOnesAreNarrowed) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TempFolder temp;
    ScopedUmask umask(mask);
    ASSERT_FALSE(write_private_file(temp.path() / "new", "one"));
    EXPECT_EQ(mode_of(temp.path() / "new"), 0600);
    std::ofstream(temp.path() / "found") << "old text";
    ::chmod((temp.path() / "found").c_str(), 0644);
    ASSERT_FALSE(write_private_file(temp.path() / "found", "two"));
    EXPECT_EQ(mode_of(temp.path() / "found"), 0600);
    FileDescriptor appended = open_private_file(temp.path() / "found", O_APPEND);
    ASSERT_TRUE(appended);
    ASSERT_EQ(::write(appended.get(), "!", 1), 1);
    appended.reset();
    std::ifstream in(temp.path() / "found");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "two!");
  }
}

TEST(PrivateFiles, ATreeIsNarrowedWithoutFollowingLinks) {
  TempFolder temp;
  const fs::path root = temp.path() / "product";
  const fs::path outside = temp.path() / "outside.txt";
  fs::create_directories(root / "cache" / "images");
  std::ofstream(root / "elements.db") << "x";
  std::ofstream(root / "cache" / "images" / "a.image") << "x";
  std::ofstream(root / "read-only") << "x";
  std::ofstream(outside) << "x";
  fs::create_symlink(outside, root / "link");
  struct Mode {
    fs::path path;
    mode_t before;
    int after;
  };
  const Mode modes[] = {{root, 0755, 0700},
                        {root / "cache", 0777, 0700},
                        {root / "cache" / "images", 0750, 0700},
                        {root / "elements.db", 0644, 0600},
                        {root / "cache" / "images" / "a.image", 0666, 0600},
                        {root / "read-only", 0444, 0400},
                        {outside, 0644, 0644}};
  for (const Mode& m : modes) ::chmod(m.path.c_str(), m.before);
  ASSERT_FALSE(narrow_to_private(root));
  for (const Mode& m : modes) EXPECT_EQ(mode_of(m.path), m.after) << m.path;
  EXPECT_FALSE(narrow_to_private(temp.path() / "missing")) << "nothing to narrow is no error";
}

}  // namespace
}  // namespace fellgrove
