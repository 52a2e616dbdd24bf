// The run-time definitions folder: which files are listed, in which order, and which a requested
// dimension selects; links never lead out of the folder.

#include "boot/yaml_file_listing.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace fellgrove {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

std::vector<std::string> names(const std::vector<YamlFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.name);
  return out;
}

class DefinitionsFolder : public ::testing::Test {
 protected:
  DefinitionsFolder() : folder(root.path() / "yaml") {
    fs::create_directories(folder / "Users.yaml");  // a folder is never listed
    write(folder / "users.yml", "b: 2\n");
    write(folder / "USERS.YAML", "a: 1\n");
    write(folder / "Users.yaml.bak", "x");
    write(folder / "Users.txt", "x");
    write(folder / "users.backup.yaml", "x");
    write(folder / "Content.yaml", "c: 3\n");
    write(folder / "Broken.yaml", "\xff\xfe not text");
    write(root.path() / "Outside.yaml", "secret: 1\n");
    fs::create_symlink(root.path() / "Outside.yaml", folder / "Outside.yaml");
    fs::create_symlink(folder / "Content.yaml", folder / "Linked.yaml");
    fs::create_symlink(folder / "Gone.yaml", folder / "Dangling.yaml");
  }

  fellgrove::testing::TempFolder root;
  fs::path folder;
};

TEST_F(DefinitionsFolder, ListsReadableYamlFilesInsideTheFolderByLowerCaseName) {
  const auto files = scan_yaml_dir(folder);
  EXPECT_EQ(names(files), (std::vector<std::string>{"Content.yaml", "Linked.yaml", "users.backup.yaml", "USERS.YAML",
                                                    "users.yml"}));
  EXPECT_EQ(files[3].contents, "a: 1\n");
}

TEST_F(DefinitionsFolder, RequestedNamesAreTrimmedAndLowerCasedButNotStemmed) {
  struct Case {
    std::vector<std::string> requested;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {{"  Users "}, {"USERS.YAML", "users.yml"}},
      {{"users.backup"}, {"users.backup.yaml"}},
      {{"Users.yaml"}, {}},
      {{"Content", "Outside"}, {"Content.yaml"}},
      {{"", "  "}, {"Content.yaml", "Linked.yaml", "users.backup.yaml", "USERS.YAML", "users.yml"}},
      {{}, {"Content.yaml", "Linked.yaml", "users.backup.yaml", "USERS.YAML", "users.yml"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(load_yaml_files(folder, c.requested)), c.listed) << ::testing::PrintToString(c.requested);
  }
}

TEST(DefinitionListing, AMissingFolderOrNoneListsNothing) {
  fellgrove::testing::TempFolder root;
  EXPECT_TRUE(load_yaml_files(root.path() / "missing", {}).empty());
  EXPECT_TRUE(load_yaml_files(std::nullopt, {}).empty());
}

TEST(DefinitionListing, FileKeysAndExtensions) {
  const std::pair<const char*, const char*> keys[] = {
      {"Users.YAML", "users"}, {" Users .yaml", "users"}, {"users.backup.yaml", "users.backup"},
      {".yaml", ".yaml"},      {"", ""},                  {"Plain", "plain"},
  };
  for (const auto& [name, key] : keys) EXPECT_EQ(yaml_file_key(name), key) << name;
  const std::pair<const char*, bool> extensions[] = {
      {"a.yaml", true}, {"a.YML", true}, {"a.Yaml", true}, {"a.yaml.bak", false},
      {"a", false},     {".yaml", false}, {"a.", false},   {"dir/a.yml", true},
  };
  for (const auto& [path, yaml] : extensions) EXPECT_EQ(is_yaml_extension(path), yaml) << path;
}

}  // namespace
}  // namespace fellgrove
