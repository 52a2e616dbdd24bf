/*
 * Checks how a product's name and identifier become a folder, namespaces and SQL names, and then
 * how new_storage_state puts these together. The earlier tests call the text functions directly
 * with tables of inputs and expected results. The later ones build a storage state in a temporary
 * folder and look at both the returned object and the disk. The order inside new_storage_state
 * matters here: the product folder is made before the identifier is checked, and no database file
 * exists after the call.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "storage/documents_folder.hpp"
#include "storage/product_identity.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::TempFolder;

// Builds the whole text with its "Validation error: " prefix, because the tests compare it with
// what fmt_core_error returns, not with the bare message.
std::string refusal(std::string_view identifier) {
  return fmt::format(
      "Validation error: Invalid product identifier '{}'. Expected lowercase reverse-DNS style (for example: "
      "com.fellgrove.core).",
      identifier);
}

TEST(ProductIdentity, AcceptedIdentifiersGiveTheirNamespaces) {
  // Input is trimmed and lowercased, then dots become hyphens for the slug. A dot next to a hyphen
  // gives one hyphen, so "com.-x" ends as "com-x" while its identifier keeps both characters.
  struct Case {
    std::string_view given, identifier, slug;
  } cases[] = {
      {"com.quorvane.solvenarapp", "com.quorvane.solvenarapp", "com-quorvane-solvenarapp"},
      {" Com.Quorvane.SolvenarApp ", "com.quorvane.solvenarapp", "com-quorvane-solvenarapp"},
      {"com.x-y", "com.x-y", "com-x-y"},
      {"com.-x", "com.-x", "com-x"},
  };
  for (const auto& c : cases) {
    auto ns = validate_product_identifier(c.given);
    ASSERT_TRUE(ns) << c.given;
    EXPECT_EQ(ns->identifier, c.identifier);
    EXPECT_EQ(ns->cloud_namespace, fmt::format("fellgrove.cloud.{}", c.slug));
    EXPECT_EQ(ns->decentralized_namespace, fmt::format("fellgrove.decentralized.{}", c.slug));
    EXPECT_EQ(ns->crdt_namespace, fmt::format("fellgrove.crdt.{}", c.slug));
  }
}

TEST(ProductIdentity, RefusedIdentifiersAreQuotedAsPassed) {
  // One bad form each: no dot, a dot at the start or end, an empty part, an underscore, a
  // non-ASCII letter, nothing, and blanks. The message quotes the input untrimmed, so the last one
  // shows two spaces between the quotes.
  for (std::string_view bad : {"solvenar", ".com.x", "com.x.", "com..x", "com.x_y", "com.caf\xC3\xA9", "", "  "}) {
    auto ns = validate_product_identifier(bad);
    ASSERT_FALSE(ns) << bad;
    EXPECT_EQ(fmt_core_error(ns.error()), refusal(bad));
  }
}

TEST(ProductIdentity, FolderNames) {
  // Separators such as '/' and ':' count as spaces and runs shrink to one, so "A/B:  C" gives "A B
  // C". When no name is left, "Fellgrove" takes its place.
  struct Case {
    std::string_view name, folder;
  } cases[] = {
      {"Solvenar App", "My Solvenar App Files"},
      {"A/B:  C", "My A B C Files"},
      {"//::??", "My Fellgrove Files"},
      {"  \t ", "My Fellgrove Files"},
      {"x\xE2\x80\x83y", "My x y Files"},  // EM SPACE is white space
  };
  for (const auto& c : cases) EXPECT_EQ(product_folder_name(c.name), c.folder) << c.name;
}

TEST(SqlIdentifiers, SanitizedNames) {
  // An underscore goes in where a lowercase letter meets an uppercase one: "userID" splits, but
  // the capitals of "IAMStructure" stay together. Runs of other characters shrink to one
  // underscore and are dropped at the ends. A leading digit gets "x_" in front, and a name with
  // nothing left becomes "x".
  struct Case {
    std::string_view given, sanitized;
  } cases[] = {{"User", "user"},
               {"UserSetting", "user_setting"},
               {"IAMStructure", "iamstructure"},
               {"ORLJourneyCohort", "orljourney_cohort"},
               {"userID", "user_id"},
               {"Email", "email"},
               {"2fa", "x_2fa"},
               {"----", "x"},
               {"3DModel", "x_3dmodel"},
               {"_a__b_", "a_b"},
               {"caf\xC3\xA9 bar", "caf_bar"},
               {"elements_user", "elements_user"}};
  for (const auto& c : cases) EXPECT_EQ(sanitize_identifier(c.given), c.sanitized) << c.given;
}

TEST(SqlIdentifiers, QuotingDoublesQuotes) {
  EXPECT_EQ(quote_identifier("temporary_elements"), "\"temporary_elements\"");
  EXPECT_EQ(quote_identifier("a\"b"), "\"a\"\"b\"");
}

TEST(SqlIdentifiers, LogLabelIsOneLineOfAtMost96Bytes) {
  EXPECT_EQ(sql_log_label("SELECT a,\n    b\tFROM  t  "), "SELECT a, b FROM t");
  // One byte over the limit is cut to 96 plus three dots; exactly 96 bytes stay as they are,
  // without dots.
  const std::string long_sql(97, 'x');
  EXPECT_EQ(sql_log_label(long_sql), std::string(96, 'x') + "...");
  EXPECT_EQ(sql_log_label(std::string(96, 'y')), std::string(96, 'y'));
  // A two-byte character straddling the cut is left out whole.
  const std::string straddle = std::string(95, 'z') + "\xC3\xA9" + "end";
  // The character fills bytes 96 and 97, so the label keeps 95 bytes before the dots.
  EXPECT_EQ(sql_log_label(straddle), std::string(95, 'z') + "...");
}

TEST(DocumentsFolder, UserDirsEntryWinsOverTheDefault) {
  TempFolder temp;
  const auto config = temp.path() / "config";
  std::filesystem::create_directories(config);
  {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before documents_folder reads it.
    std::ofstream(config / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
  }
  DocumentsEnvironment env{"/home/ann", config.string()};
  EXPECT_EQ(documents_folder(env), std::filesystem::path("/home/ann/Papiers"));

  // With no user-dirs.dirs to read, the answer falls back to Documents under the home folder. With
  // no home either, there is no answer at all.
  env.xdg_config_home = (temp.path() / "nowhere").string();
  EXPECT_EQ(documents_folder(env), std::filesystem::path("/home/ann/Documents"));
  EXPECT_EQ(documents_folder(DocumentsEnvironment{}), std::nullopt);

  EXPECT_EQ(parse_user_dirs_documents("XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "/h"), std::filesystem::path("/srv/docs"));
  EXPECT_EQ(parse_user_dirs_documents("XDG_DOCUMENTS_DIR=\"relative\"\n", "/h"), std::nullopt);
}

TEST(NewStorageState, ProductFolderIsCreatedUnderTheUserDataFolder) {
  TempFolder temp;
  // Names are trimmed, lowercased and merged, and empty ones are dropped, so these four entries
  // leave two.
  const std::vector<std::string> dims = {" users ", "USERS", "", "Settings"};
  auto store = new_storage_state(testing::boot_config_in(temp.path() / "deep" / "data"), "Solvenar App",
                                 "com.quorvane.solvenarapp", std::span<const std::string>(dims));
  ASSERT_TRUE(store) << fmt_core_error(store.error());
  const auto expected = temp.path() / "deep" / "data" / "My Solvenar App Files";
  EXPECT_EQ((*store)->product_dir(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ((*store)->enabled_dimensions(), (std::set<std::string>{"settings", "users"}));
  ASSERT_TRUE((*store)->namespaces());
  EXPECT_EQ((*store)->namespaces()->cloud_namespace, "fellgrove.cloud.com-quorvane-solvenarapp");
  // No database is opened yet.
  EXPECT_FALSE(std::filesystem::exists(expected / "elements.db"));
}

TEST(NewStorageState, BlankDimensionListsEnableEveryTypeAndNoIdentifierMeansNoNamespaces) {
  TempFolder temp;
  // A list holding nothing but blanks acts like no list: enabled_dimensions stays unset, which
  // enables types of whatever name.
  const std::vector<std::string> blanks = {" ", ""};
  auto store = new_storage_state(testing::boot_config_in(temp.path()), std::nullopt, std::nullopt,
                                 std::span<const std::string>(blanks));
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->enabled_dimensions(), std::nullopt);
  EXPECT_EQ((*store)->namespaces(), std::nullopt);
  EXPECT_EQ((*store)->product_dir(), temp.path());  // no product name: the user data folder itself
  EXPECT_TRUE((*store)->is_type_enabled("AnythingAtAll"));
}

TEST(NewStorageState, RefusedIdentifierComesAfterTheFolderWasMade) {
  TempFolder temp;
  auto store = new_storage_state(testing::boot_config_in(temp.path()), "P", "nodots", std::nullopt);
  ASSERT_FALSE(store);
  EXPECT_EQ(fmt_core_error(store.error()), refusal("nodots"));
  // The refusal does not undo the folder, so a caller that fails here still finds it on disk.
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "My P Files"));
}

TEST(NewStorageState, FolderThatCannotBeMadeIsAStorageError) {
  TempFolder temp;
  { std::ofstream(temp.path() / "plainfile") << "x"; }
  // A regular file stands where the parent folder should be, so the creation fails whatever rights
  // the test runs with.
  auto store = new_storage_state(testing::boot_config_in(temp.path() / "plainfile"), "P", std::nullopt, std::nullopt);
  ASSERT_FALSE(store);
  EXPECT_EQ(store.error().kind, ErrorKind::Storage);
  EXPECT_TRUE(store.error().message.starts_with("Failed to create product directory: ")) << store.error().message;
}

}  // namespace
}  // namespace fellgrove
