#include "config/boot_config.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

void write_file(const fs::path& folder, const std::string& name, std::string_view text) {
  std::ofstream(folder / name, std::ios::binary) << text;
}

BootConfig boot_config_of(std::string_view text) {
  auto ini = parse_ini(text);
  return ini ? boot_config_from(*ini) : BootConfig{};
}

TEST(BootConfig, ReadsTheSystemAndWindowKeys) {
  const BootConfig config = boot_config_of(
      "\xEF\xBB\xBF[System]\r\nUser Data Folder = \"/srv/data/with \\\"quote\\\"\"\r\nPartition File Mode = Per Dimension\r\n"
      "[Window]\r\nStart Fullscreen=TRUE\r\nKeep In Background = True\r\n");
  EXPECT_EQ(config.user_data_folder, "/srv/data/with \"quote\"");
  EXPECT_EQ(config.partition_file_mode, PartitionFileMode::per_dimension);
  EXPECT_TRUE(config.start_fullscreen);
  EXPECT_TRUE(config.keep_in_background);
}

TEST(BootConfig, FlagAndModeValues) {
  struct Case {
    std::string_view value;
    bool flag;
  };
  for (const Case& c : {Case{"true", true}, Case{"True", true}, Case{"1", false}, Case{"yes", false},
                        Case{"on", false}, Case{"", false}}) {
    EXPECT_EQ(boot_config_of(fmt::format("[Window]\nStart Fullscreen = {}\n", c.value)).start_fullscreen, c.flag) << c.value;
  }
  EXPECT_EQ(boot_config_of("[System]\nPartition File Mode = per element type\n").partition_file_mode,
            PartitionFileMode::per_element_type);
  EXPECT_EQ(boot_config_of("[System]\nPartition File Mode = per-dimension\n").partition_file_mode,
            PartitionFileMode::unspecified);
}

TEST(BootConfig, NamesAreCaseSensitiveAndAnEmptyFolderIsPresentButUnused) {
  EXPECT_EQ(boot_config_of("[system]\nUser Data Folder = /x\n").user_data_folder, std::nullopt);
  EXPECT_EQ(boot_config_of("[System]\nuser data folder = /x\n").user_data_folder, std::nullopt);
  const BootConfig empty = boot_config_of("[System]\nUser Data Folder =\n");
  EXPECT_EQ(empty.user_data_folder, "");
  EXPECT_EQ(configured_user_data_folder(empty), std::nullopt);
  EXPECT_EQ(configured_user_data_folder(boot_config_of("[System]\nUser Data Folder = /x\n")), fs::path("/x"));
}

TEST(IniReader, RefusesMalformedTextWhole) {
  for (std::string_view bad : {"[System\nUser Data Folder=/x\n", "[System]\njust words\n", "[System]\nk = \"open\n",
                               "[System]\nk = bad\\q\n", "[System]\nk = ok\n\xFF\n"}) {
    EXPECT_FALSE(parse_ini(bad).has_value()) << bad;
  }
  auto ini = parse_ini("; comment\n# another\n[Partner]\nSite Address = https://site.example\nk = a\nk = b\n");
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->get("Partner", "Site Address"), "https://site.example");
  EXPECT_EQ(ini->get("Partner", "k"), "b");
}

TEST(AppIniLookup, WorkingDirectoryFirstThenExecutableFolder) {
  TempFolder cwd, exe;
  EXPECT_EQ(locate_app_ini(cwd.path(), exe.path()), std::nullopt);
  write_file(exe.path(), "app.ini", "[Window]\nStart Fullscreen = true\n");
  EXPECT_EQ(locate_app_ini(cwd.path(), exe.path()), exe.path() / "app.ini");
  EXPECT_EQ(locate_app_ini(std::nullopt, exe.path()), std::nullopt);
  write_file(cwd.path(), "app.ini", "[Window]\nKeep In Background = true\n");
  const auto chosen = locate_app_ini(cwd.path(), exe.path());
  ASSERT_EQ(chosen, cwd.path() / "app.ini");
  const auto ini = read_app_ini_at(*chosen);
  ASSERT_TRUE(ini);
  EXPECT_FALSE(boot_config_from(*ini).start_fullscreen);
  EXPECT_TRUE(boot_config_from(*ini).keep_in_background);
}

TEST(AppIniLookup, AChosenFileThatCannotBeReadGivesTheDefaults) {
  TempFolder cwd, exe;
  write_file(exe.path(), "app.ini", "[Window]\nStart Fullscreen = true\n");
  fs::create_directory(cwd.path() / "app.ini");  // a directory named app.ini is still chosen
  const auto chosen = locate_app_ini(cwd.path(), exe.path());
  ASSERT_EQ(chosen, cwd.path() / "app.ini");
  EXPECT_FALSE(read_app_ini_at(*chosen).has_value());

  fs::remove(cwd.path() / "app.ini");
  write_file(cwd.path(), "app.ini", "[Window\n");
  EXPECT_FALSE(read_app_ini_at(*locate_app_ini(cwd.path(), exe.path())).has_value());
}

}  // namespace
}  // namespace fellgrove
