// Files only the member can read: what is made is 0700 or 0600 whatever the umask, what is found
// wider is narrowed, links and the shared folder a private one is made in are left alone; what
// another account owns or may write is found.

#include "support/private_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "support/file_modes.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;
using testing::give_to_other_account;
using testing::mode_of;
using testing::ScopedUmask;
using testing::TempFolder;

// The mask 0277 also takes the owner's write bit, so a folder simply made with mode 0700 would end
// up 0500. Passing all three masks therefore needs the mode to hold independently of the umask.
TEST(PrivateFiles, FoldersAreMadePrivateBelowTheSharedFolderWhateverTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{0}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    TempFolder temp;
    ScopedUmask umask(mask);
    const fs::path shared = temp.path() / "Documents";
    // Under the mask 0277 this folder starts as 0777 & ~0277 = 0500, so its chmod must come before
    // anything is made inside it.
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    fs::create_directory(shared / "found");
    ::chmod((shared / "found").c_str(), 0775);
    // An error_code converts to true when it holds an error, so ASSERT_FALSE here means success.
    // One call has to narrow the existing 0775 folder and create the two missing levels below it.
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
  // The plain file stands first in the middle of the path, then as the target itself; an existing
  // entry of the wrong type must not pass for a folder that is already there.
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
    // With the mask 0277 the file is created 0400, yet this stream can still write, since access
    // is checked at opening. The chmod then gives each round the same 0644 start.
    std::ofstream(temp.path() / "found") << "old text";
    ::chmod((temp.path() / "found").c_str(), 0644);
    ASSERT_FALSE(write_private_file(temp.path() / "found", "two"));
    EXPECT_EQ(mode_of(temp.path() / "found"), 0600);
    FileDescriptor appended = open_private_file(temp.path() / "found", O_APPEND);
    ASSERT_TRUE(appended);
    ASSERT_EQ(::write(appended.get(), "!", 1), 1);
    appended.reset();
    std::ifstream in(temp.path() / "found");
    // The text shows both flags at work: without truncation "two" would overwrite only the start
    // of "old text" and give "two text!", and without O_APPEND the "!" would land on the first
    // byte.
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
  // Inside the tree the expected mode is the old one & 0700: 0750 gives 0700, and 0444 gives 0400,
  // as narrowing never adds an owner's write bit. The file outside is reachable only through the
  // link and must keep 0644.
  const Mode modes[] = {{root, 0755, 0700},
                        {root / "cache", 0777, 0700},
                        {root / "cache" / "images", 0750, 0700},
                        {root / "elements.db", 0644, 0600},
                        {root / "cache" / "images" / "a.image", 0666, 0600},
                        {root / "read-only", 0444, 0400},
                        {outside, 0644, 0644}};
  // Setting the modes explicitly keeps the starting point independent of the umask the test runs
  // under.
  for (const Mode& m : modes) ::chmod(m.path.c_str(), m.before);
  ASSERT_FALSE(narrow_to_private(root));
  for (const Mode& m : modes) EXPECT_EQ(mode_of(m.path), m.after) << m.path;
  EXPECT_FALSE(narrow_to_private(temp.path() / "missing")) << "nothing to narrow is no error";
}

// Whether the running account's primary group is its own private one (named after it, no
// other member), as Debian and Ubuntu make them.
bool has_own_private_group() {
  const passwd* account = ::getpwuid(::geteuid());
  // An account or group that cannot be looked up counts as not private, which makes the test below
  // expect the group-writable folder to be reported.
  if (account == nullptr) return false;
  const group* primary = ::getgrgid(account->pw_gid);
  if (primary == nullptr || std::string(primary->gr_name) != account->pw_name) return false;
  // The member list ends with a null pointer. The account itself may be listed in its own group;
  // any other name makes the group shared.
  for (char** member = primary->gr_mem; *member != nullptr; ++member) {
    if (std::string(*member) != account->pw_name) return false;
  }
  return true;
}

TEST(PrivateFiles, WhatAnotherAccountOwnsOrMayWriteIsFoundAndTheMembersOwnIsNot) {
  using Hold = ForeignEntry::Hold;
  {
    TempFolder probe;
    // Changing an owner normally needs privileges, so a throwaway folder is tried first. An empty
    // text means it worked; otherwise the text is the reason for skipping the whole test.
    if (const std::string cannot = give_to_other_account(probe.path()); !cannot.empty()) GTEST_SKIP() << cannot;
  }
  // A tree as a umask of 022 leaves it: product/ (0755) with elements.db and cache/a.image
  // (0644), and outside.txt beside it. Each case changes it once.
  struct Case {
    const char* what;
    std::function<void(const fs::path& root, const fs::path& outside)> change;
    // No value means that nothing may be found, which differs from the empty text, where the top
    // folder itself must be reported.
    std::optional<std::string> found;  // below the tree's folder; "" for the folder itself
    Hold hold = Hold::owner;
  };
  const auto modes = [](const char* name, mode_t mode) {
    // An empty name makes root / name the root with a trailing slash, which still reaches the
    // folder itself. The capture is by value because the returned function outlives this call.
    return [=](const fs::path& root, const fs::path&) { ::chmod((root / name).c_str(), mode); };
  };
  const auto given = [](const char* name) {
    // The result can be dropped: if the owner did not change, the case would fail later because
    // nothing is found.
    return [=](const fs::path& root, const fs::path&) { (void)give_to_other_account(root / name); };
  };
  const auto linked = [](const std::function<void(const fs::path& link, const fs::path& outside)>& then) {
    // Copying `then` matters, as the parameter refers to a temporary that is gone by the time the
    // case runs.
    return [=](const fs::path& root, const fs::path& outside) {
      fs::create_symlink(outside, root / "link");
      then(root / "link", outside);
    };
  };
  // Settles what the primary group case expects: nothing for a private group, otherwise "cache",
  // which must be reported before the equally group-writable a.image inside it.
  const bool own_group = has_own_private_group();
  const Case cases[] = {
      {"the member's own", [](auto&&...) {}, std::nullopt},
      {"the folder given to another account", given(""), ""},
      {"a file given to another account", given("elements.db"), "elements.db"},
      {"a file in a subfolder given to another account", given("cache/a.image"), "cache/a.image"},
      {"a file others may write", modes("elements.db", 0666), "elements.db", Hold::writer},
      {"the folder others may write", modes("", 0777), "", Hold::writer},
      {"a subfolder others may write, though sticky", modes("cache", 01777), "cache", Hold::writer},
      {"a file another group may write",
       [](const fs::path& root, const fs::path&) {
         // Only the group changes, with the other account's number used as a group id, so the
         // entry is foreign by its write bit and not by its owner. A failed assertion leaves just
         // this lambda, and the loop over the cases goes on.
         ASSERT_EQ(::chown((root / "elements.db").c_str(), ::geteuid(), testing::kOtherAccount), 0);
         ::chmod((root / "elements.db").c_str(), 0664);
       },
       "elements.db", Hold::writer},
      // With user private groups (a umask of 002) no one else is in the group.
      {"a file and a folder the member's primary group may write",
       [](const fs::path& root, const fs::path&) {
         ::chmod((root / "cache").c_str(), 0775);
         ::chmod((root / "cache" / "a.image").c_str(), 0664);
       },
       own_group ? std::nullopt : std::optional<std::string>("cache"), Hold::writer},
      {"a link to another account's file",
       linked([](const fs::path&, const fs::path& outside) { (void)give_to_other_account(outside); }), "link"},
      {"a link to a file others may write",
       linked([](const fs::path&, const fs::path& outside) { ::chmod(outside.c_str(), 0666); }), "link", Hold::writer},
      {"another account's link to the member's file",
       linked([](const fs::path& link, const fs::path&) { (void)give_to_other_account(link); }), "link"},
      {"the member's links, to the member's file and to nowhere",
       linked([](const fs::path& link, const fs::path&) {
         // Nothing named "missing" is ever made, so this link leads nowhere; it must count neither
         // as foreign nor as an error.
         fs::create_symlink(link.parent_path() / "missing", link.parent_path() / "dangling");
       }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    // Fixes the starting modes at 0755 and 0644. Under a umask of 002 every entry would start
    // group-writable, and cases could report the wrong one.
    ScopedUmask umask(022);
    const fs::path root = temp.path() / "product";
    const fs::path outside = temp.path() / "outside.txt";
    fs::create_directories(root / "cache");
    std::ofstream(root / "cache" / "a.image") << "x";
    std::ofstream(root / "elements.db") << "x";
    std::ofstream(outside) << "x";
    c.change(root, outside);
    auto found = find_foreign_entry(root);
    // The result has two layers: the outer one is false on a system error, the inner one when no
    // foreign entry exists.
    ASSERT_TRUE(found) << found.error().message();
    if (!c.found) {
      EXPECT_FALSE(*found) << (*found)->path;
      continue;
    }
    ASSERT_TRUE(*found);
    // root / "" would end in a slash and compare unequal to root, so the top folder is compared
    // directly.
    EXPECT_EQ((*found)->path, c.found->empty() ? root : root / *c.found);
    EXPECT_EQ((*found)->hold, c.hold);
    // In the writer cases the entry still belongs to the running account, so the other account's
    // number is expected only here.
    if (c.hold == Hold::owner) {
      EXPECT_EQ((*found)->owner, testing::kOtherAccount);
    }
  }
  auto missing = find_foreign_entry("/nonexistent/product");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing) << "a folder not made yet holds nothing of anyone's";
}

}  // namespace
}  // namespace fellgrove
