/*
 * Seeds a temporary store through `load_study_catalog` and checks both the catalogue it returns
 * and the elements left in the store. The built-in records show how a repeated load depends on the
 * stored version mark. Small hand-made records then show how list and number attributes are read,
 * how paths are ordered and which inconsistencies are refused. The two record builders supply
 * complete records, so a test alters just the value it is about.
 */
#include "book_reader/study_catalogue.hpp"

#include <gtest/gtest.h>

#include "boot/study_catalogue_seed.hpp"
#include "book_reader/tests/reader_fixture.hpp"

namespace fellgrove {
namespace {

using testing::TempStore;

// `resources` and `sort_order` are raw JSON so that a test can pass a wrong shape, such as a plain
// string for the list or a fraction for the order.
SeedRecord path_record(std::string id, nlohmann::json resources, nlohmann::json sort_order, std::string title) {
  return seed_element(id, "ORLStudyPath", "Orlendel/StudyPaths/" + id, "StudyPath",
                      {{"Featured", true},
                       {"LevelKey", "beginner"},
                       {"PathID", id},
                       {"ResourceIDs", std::move(resources)},
                       {"SortOrder", std::move(sort_order)},
                       {"SummaryKey", "s"},
                       {"TitleKey", std::move(title)}});
}

// `id` names the stored element, while `resource_id` is what a path's `ResourceIDs` must match.
// `EmotionTags` mixes a padded string, a number and an empty string on purpose.
SeedRecord resource_record(std::string id, std::string resource_id) {
  return seed_element(id, "ORLResource", "Orlendel/Resources/" + resource_id, "Resource",
                      {{"CollectionKeys", {"c"}}, {"EmotionTags", {" calm ", 3, ""}}, {"EstimatedMinutes", 5},
                       {"Format", "lesson"}, {"LevelKey", "beginner"}, {"PracticeKey", "p"},
                       {"ReflectionKey", "r"}, {"ResourceID", resource_id}, {"SortOrder", 1},
                       {"SummaryKey", "s"}, {"TeachingKey", "t"}, {"TitleKey", "title"}, {"TopicKey", "topic"}});
}

TEST(StudyCatalogue, BuiltInCatalogueSeedsOnceAndLoads) {
  TempStore t;
  auto records = study_catalogue_records();
  auto catalog = load_study_catalog(t.storage(), records);
  ASSERT_TRUE(catalog) << fmt_core_error(catalog.error());
  EXPECT_EQ(catalog->paths.size(), 3u);
  EXPECT_EQ(catalog->resources.size(), 10u);
  EXPECT_EQ(**t.storage().get_engine_metadata("orl_catalog_reference_seed_version"), "2026-09-07-v1");
  auto first = t.storage().list_elements_by_type("ORLResource")->front();
  EXPECT_EQ(*first.element_meta_data, R"({"category":"Resource","localOnly":true,"source":"product-catalog"})");
  EXPECT_EQ(*first.element_topic, "Solvenar App");

  // Current: a deleted resource comes back alone; a changed one is not reverted.
  auto resources = *t.storage().list_elements_by_type("ORLResource");
  ASSERT_TRUE(t.storage().delete_element(resources[0].element_id, "ORLResource"));
  // A second element is edited while the first is deleted, so one reload shows both outcomes under
  // an unchanged version mark.
  auto changed = resources[1];
  changed.element_address = "changed";
  ASSERT_TRUE(t.storage().update_element(changed));
  ASSERT_TRUE(load_study_catalog(t.storage(), records));
  // The outer result tells whether the read worked and the inner optional whether the element
  // exists, so the inner one is tested here.
  EXPECT_TRUE(*t.storage().get_element(resources[0].element_id, "ORLResource"));
  EXPECT_EQ(*(**t.storage().get_element(changed.element_id, "ORLResource")).element_address, "changed");

  // Another version: everything is written again.
  ASSERT_TRUE(t.storage().set_engine_metadata("orl_catalog_reference_seed_version", "old"));
  ASSERT_TRUE(load_study_catalog(t.storage(), records));
  auto rewritten = **t.storage().get_element(changed.element_id, "ORLResource");
  EXPECT_NE(*rewritten.element_address, "changed");
  EXPECT_NE(rewritten.element_revision, changed.element_revision);
}

TEST(StudyCatalogue, ReadsListsFlagsAndNumbersLenientlyAndSortsStably) {
  TempStore t;
  std::vector<SeedRecord> records = {
      path_record("P-B", {" r-1 ", "", 4, "r-2"}, 1, "b"), path_record("P-A", {"r-1"}, 1, "a"),
      path_record("P-Z", {"r-2"}, 2.5, "z"), resource_record("ORL-RESOURCE-R-1", "r-1"),
      resource_record("ORL-RESOURCE-R-2", "r-2")};
  auto catalog = load_study_catalog(t.storage(), records);
  ASSERT_TRUE(catalog) << fmt_core_error(catalog.error());
  std::vector<std::string> order;
  for (const auto& p : catalog->paths) order.push_back(p.id);
  // P-Z has the fraction 2.5 and still comes before the two paths with 1. P-A and P-B tie on 1 and
  // come out as A, B although the records list B first.
  EXPECT_EQ(order, (std::vector<std::string>{"P-Z", "P-A", "P-B"}));
  // P-B was given " r-1 ", "", 4 and "r-2": the first is trimmed, the empty string and the number
  // are dropped.
  EXPECT_EQ(catalog->paths[2].resource_ids, (std::vector<std::string>{"r-1", "r-2"}));
  EXPECT_EQ(catalog->resources[0].emotion_tags, (std::vector<std::string>{"calm"}));
  EXPECT_EQ(catalog->resources[0].estimated_minutes, 5);
}

TEST(StudyCatalogue, InconsistentCataloguesFail) {
  struct Case {
    std::vector<SeedRecord> records;
    const char* error;
  };
  auto bad_resource = resource_record("ORL-RESOURCE-R-1", "r-1");
  bad_resource.attributes["TopicKey"] = " ";
  // The first path has a bare string where a list is needed, the second differs from the
  // resource's id just in letter case, and the third meets a blank `TopicKey`, which counts as
  // missing.
  const Case cases[] = {
      {{path_record("P", "r-1", 0, "t"), resource_record("ORL-RESOURCE-R-1", "r-1")},
       "Validation error: Orlendel study path 'P' has no resources"},
      {{path_record("P", {"R-1"}, 0, "t"), resource_record("ORL-RESOURCE-R-1", "r-1")},
       "Validation error: Orlendel study path 'P' references missing resource 'R-1'"},
      {{path_record("P", {"r-1"}, 0, "t"), bad_resource},
       "Validation error: Orlendel resource element is missing TopicKey"},
  };
  for (const auto& c : cases) {
    // A new store for each case keeps elements seeded by an earlier case from satisfying a later
    // one.
    TempStore t;
    auto r = load_study_catalog(t.storage(), c.records);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(fmt_core_error(r.error()), c.error);
  }
  TempStore t;
  // Resources that no path refers to are accepted; the check runs from paths to resources.
  auto only_resources = load_study_catalog(t.storage(), std::vector{resource_record("ORL-RESOURCE-R-1", "r-1")});
  ASSERT_TRUE(only_resources);
  EXPECT_TRUE(only_resources->paths.empty());
  EXPECT_EQ(only_resources->resources.size(), 1u);
}

}  // namespace
}  // namespace fellgrove
