// Contract lists and their name matching, the selection of dimension files, and the identity
// check of the opened store.

#include "boot/product_boot_contract.hpp"

#include <gtest/gtest.h>

#include "boot/isolation_contract.hpp"

namespace fellgrove {
namespace {

TEST(BootContract, ANewContractCopiesItsTwoListsAndLeavesTheOthersEmpty) {
  const std::vector<std::string> dimensions{"Users", "IAM"};
  const std::vector<std::string> features{"reference_question_sets"};
  const ProductBootContract contract = new_boot_contract(dimensions, features);
  EXPECT_EQ(contract.required_dimensions, dimensions);
  EXPECT_EQ(contract.optional_features, features);
  // Built field by field as a second route to the same value. The defaulted comparison covers all
  // eight lists, so an entry left in any of the other six would fail the test.
  ProductBootContract expected;
  expected.required_dimensions = dimensions;
  expected.optional_features = features;
  EXPECT_EQ(contract, expected);
  EXPECT_EQ(new_boot_contract({}, {}), ProductBootContract{});
}

// The word is trimmed as well as the entries, as the third case shows. The cases with "API" and
// "APIs2" rule out a match on part of a word, in either direction.
TEST(BootContract, AListHoldsAWordTrimmedAndInAnyAsciiCase) {
  struct Case {
    std::vector<std::string> list;
    const char* word;
    bool held;
  };
  const Case cases[] = {
      {{"Users", "APIs"}, "APIs", true},
      {{" apis\t"}, "APIs", true},
      {{"\u00a0APIS\u2003"}, " APIs ", true},  // Unicode white space is trimmed too
      {{"API"}, "APIs", false},
      {{"APIs2"}, "APIs", false},
      {{"\u00c9MS"}, "\u00e9ms", false},  // only ASCII letters fold
      {{}, "APIs", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains_ignore_case(c.list, c.word), c.held) << c.word << " in " << ::testing::PrintToString(c.list);
  }
}

// The contract names "Users" first, yet its file comes last: the order is that of the built-in
// table, whatever the order of the required names.
TEST(BootContract, TheProductsDimensionsSelectSevenFilesInTableOrder) {
  const auto contract = new_boot_contract(
      std::vector<std::string>{"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel"}, {});
  EXPECT_EQ(enabled_dimension_files(contract),
            (std::vector<std::string>{"Veyrith.YAML", "APIs.YAML", "Content.yaml", "IAM.YAML", "Orlendel.YAML",
                                      "Settings.YAML", "Users.YAML"}));
}

// A small table of its own covers names the rule must handle with care. The contents are empty
// because only names are compared. "Users.YAML" and "users.yml" share a stem, so one required name
// would select both, and naming it twice, as the third case does, still lists each file once.
TEST(BootContract, DimensionFileSelection) {
  const DimensionFile table[] = {{"Users.YAML", ""}, {"Orlendel.YAML", ""}, {"Plain", ""}, {".yaml", ""},
                                 {"users.yml", ""}};
  struct Case {
    std::vector<std::string> required;
    std::vector<std::string> selected;
  };
  const Case cases[] = {
      {{}, {"Users.YAML", "Orlendel.YAML", "Plain", ".yaml", "users.yml"}},
      {{"  orlendel "}, {"Orlendel.YAML"}},
      {{"Users", "users"}, {"Users.YAML", "users.yml"}},
      {{"plain"}, {"Plain"}},    // a name without extension is compared whole
      {{".yaml"}, {".yaml"}},    // a leading dot alone is no extension
      {{"Users.YAML"}, {}},      // required names are not stemmed
      {{"Nowhere"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enabled_dimension_files_in(table, c.required), c.selected) << ::testing::PrintToString(c.required);
  }
  // A default contract requires no dimension, which selects the whole built-in table; a file added
  // to or removed from that table changes this number.
  EXPECT_EQ(enabled_dimension_files(ProductBootContract{}).size(), 26u);
}

// The pairs are checked in a fixed order: identifier, cloud, decentralized, CRDT. The texts are
// compared exactly, so a capital letter or a trailing space is a mismatch here, although the names
// in a contract list would still match.
TEST(IsolationContract, TheFirstPairThatDiffersIsReportedExpectedFirst) {
  const ProductNamespaces expected{"com.quorvane.solvenarapp", "fellgrove.cloud.com-quorvane-solvenarapp",
                                   "fellgrove.decentralized.com-quorvane-solvenarapp",
                                   "fellgrove.crdt.com-quorvane-solvenarapp"};
  // Fixes the expected side, so that each case varies only what was found in the store.
  const auto check = [&](const ProductNamespaces& found) {
    return check_isolation_contract(found, expected.identifier, expected.cloud_namespace,
                                    expected.decentralized_namespace, expected.crdt_namespace);
  };
  // The unchanged set passes, which ties the failures below to the change each case makes.
  EXPECT_TRUE(check(expected).has_value());

  struct Case {
    std::function<void(ProductNamespaces&)> change;
    const char* text;
  };
  const Case cases[] = {
      {[](ProductNamespaces& n) { n.identifier = "com.quorvane.SolvenarApp"; },
       "Validation error: Product identifier mismatch. Expected 'com.quorvane.solvenarapp', found "
       "'com.quorvane.SolvenarApp'"},
      {[](ProductNamespaces& n) { n.identifier += " "; },
       "Validation error: Product identifier mismatch. Expected 'com.quorvane.solvenarapp', found "
       "'com.quorvane.solvenarapp '"},
      {[](ProductNamespaces& n) {
         // Two pairs differ at once, but the message names only the identifier, because the check
         // ends at the first mismatch.
         n.identifier = "com.other.app";
         n.cloud_namespace = "fellgrove.cloud.com-other-app";
       },
       "Validation error: Product identifier mismatch. Expected 'com.quorvane.solvenarapp', found 'com.other.app'"},
      {[](ProductNamespaces& n) { n.cloud_namespace = "fellgrove.cloud.x"; },
       "Validation error: Cloud namespace mismatch. Expected 'fellgrove.cloud.com-quorvane-solvenarapp', found "
       "'fellgrove.cloud.x'"},
      {[](ProductNamespaces& n) { n.decentralized_namespace = ""; },
       "Validation error: Decentralized namespace mismatch. Expected "
       "'fellgrove.decentralized.com-quorvane-solvenarapp', found ''"},
      {[](ProductNamespaces& n) { n.crdt_namespace = "fellgrove.crdt.com-quorvane-solvenarapp2"; },
       "Validation error: CRDT namespace mismatch. Expected 'fellgrove.crdt.com-quorvane-solvenarapp', found "
       "'fellgrove.crdt.com-quorvane-solvenarapp2'"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so one change cannot carry over into the next case.
    ProductNamespaces found = expected;
    c.change(found);
    auto checked = check(found);
    // Ends the test when the check passes by mistake, since reading `error()` on the next line
    // needs a result that holds one.
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(fmt_core_error(checked.error()), c.text);
  }
}

// The three terminology texts are given by position, and the last of them is read back as the
// directory label; swapping the fields of that type would show here.
TEST(IsolationContract, TheAppIdentityHoldsCopiesOfItsTexts) {
  const ProductMetadata identity = new_app_identity(
      "Solvenar App", "com.quorvane.solvenarapp", {"shared space", "shared spaces", "Global User Directory"});
  EXPECT_EQ(identity.product_display_name, "Solvenar App");
  EXPECT_EQ(identity.product_identifier, "com.quorvane.solvenarapp");
  EXPECT_EQ(identity.shared_space_terminology.global_directory_label, "Global User Directory");
}

}  // namespace
}  // namespace fellgrove
