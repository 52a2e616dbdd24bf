/*
 * Checks the study catalogue in two ways: a path and a resource are compared field by field, and
 * the whole list is scanned for rules that tie its records together. The scan is what catches a
 * slug that is misspelt in a path or a resource that no path names. A last test covers the icon
 * choice of seed_element, which the catalogue relies on.
 */
#include "boot/study_catalogue_seed.hpp"

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/text.hpp"

namespace fellgrove {
namespace {

TEST(StudyCatalogueSeed, ThreePathsThenTenResourcesWithTheirExactFields) {
  const auto records = study_catalogue_records();
  ASSERT_EQ(records.size(), 13u);
  const SeedRecord& path = records[0];
  EXPECT_EQ(path.id, "ORL-PATH-START-HERE");
  EXPECT_EQ(path.element_type, "ORLStudyPath");
  EXPECT_EQ(path.path, "Orlendel/StudyPaths/StartHere");
  EXPECT_EQ(path.created_by, "Solvenar App");
  EXPECT_EQ(path.kind, "StudyPath");
  EXPECT_EQ(path.icon, "book-open");
  EXPECT_EQ(path.key, "ORL-PATH-START-HERE");
  // nlohmann::json keeps members sorted by name, so the expected text is alphabetical and not in
  // the order the code writes the fields.
  EXPECT_EQ(path.attributes.dump(),
            R"({"Featured":true,"LevelKey":"beginner","PathID":"start-here",)"
            R"("ResourceIDs":["acim-beginners","ego-holy-spirit","train-your-mind"],"SortOrder":1,)"
            R"("SummaryKey":"orl_path_start_here_summary","TitleKey":"orl_path_start_here_title"})");

  // Three paths come first, so offset 8 after them is the ninth resource, with SortOrder 9. Its
  // slug and key stem differ, which shows which fields use which.
  const SeedRecord& solvenar = records[3 + 8];
  EXPECT_EQ(solvenar.id, "ORL-RESOURCE-SOLVENAR");
  EXPECT_EQ(solvenar.element_type, "ORLResource");
  EXPECT_EQ(solvenar.path, "Orlendel/Resources/solvenar");
  EXPECT_EQ(solvenar.kind, "Resource");
  EXPECT_EQ(solvenar.icon, "sparkles");
  EXPECT_EQ(solvenar.key, solvenar.id);
  EXPECT_EQ(solvenar.attributes.dump(),
            R"({"CollectionKeys":["orlendel","purpose"],"EmotionTags":["application","stuck"],)"
            R"("EstimatedMinutes":14,"Featured":false,"Format":"lesson","LevelKey":"deeper",)"
            R"("PracticeKey":"orl_resource_miracle_practice","ReflectionKey":"orl_resource_miracle_reflection",)"
            R"("ResourceID":"solvenar","SortOrder":9,"SummaryKey":"orl_resource_miracle_summary",)"
            R"("TeachingKey":"orl_resource_miracle_teaching","TitleKey":"orl_resource_miracle_title",)"
            R"("TopicKey":"orlendel"})");
  EXPECT_EQ(records[3].id, "ORL-RESOURCE-ACIM-BEGINNERS");
}

TEST(StudyCatalogueSeed, PathsNameEveryResourceExactlyOnce) {
  const auto records = study_catalogue_records();
  std::map<std::string, int> named;
  std::set<std::string> ids, path_ids, resource_ids;
  std::vector<std::size_t> path_sizes;
  for (const auto& r : records) {
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    EXPECT_EQ(r.created_by, "Solvenar App");
    EXPECT_EQ(r.key, r.id);
    if (r.element_type == "ORLStudyPath") {
      EXPECT_TRUE(path_ids.insert(r.attributes.at("PathID")).second);
      EXPECT_EQ(r.attributes.at("Featured"), true);
      path_sizes.push_back(r.attributes.at("ResourceIDs").size());
      // Counts how often the paths name each slug, to be matched with the resource records after
      // the loop.
      for (const auto& id : r.attributes.at("ResourceIDs")) ++named[id.get<std::string>()];
    } else {
      const std::string slug = r.attributes.at("ResourceID");
      EXPECT_TRUE(resource_ids.insert(slug).second);
      EXPECT_EQ(r.id, "ORL-RESOURCE-" + text::ascii_uppercase(slug));
      EXPECT_EQ(r.attributes.at("CollectionKeys").size(), 2u);
      EXPECT_GE(r.attributes.at("EmotionTags").size(), 2u);
      EXPECT_LE(r.attributes.at("EmotionTags").size(), 3u);
      const auto order = r.attributes.at("SortOrder").get<int>();
      // The featured resources are the first seven in SortOrder, so this also fails when a row is
      // moved across that border.
      EXPECT_EQ(r.attributes.at("Featured"), order <= 7) << slug;
    }
  }
  EXPECT_EQ(path_sizes, (std::vector<std::size_t>{3, 3, 4}));
  // The paths hold 3 + 3 + 4 = 10 references; ten different slugs mean that none is named twice.
  EXPECT_EQ(named.size(), 10u);
  for (const auto& [slug, count] : named) {
    EXPECT_EQ(count, 1) << slug;
    EXPECT_TRUE(resource_ids.contains(slug)) << slug;
  }
  // A second build must equal the first, so no counter or other state may carry over between
  // calls.
  EXPECT_EQ(study_catalogue_records(), records);
}

TEST(SeedElement, IconFollowsTheExactTypeName) {
  EXPECT_EQ(seed_element("a", "ORLStudyPath", "p", "k", {}).icon, "book-open");
  // The lower-case "orlstudypath" gets the default icon, as the type name is compared with case.
  for (const char* type : {"ORLResource", "ORLJourneyCohort", "ORLJourneyWeek", "orlstudypath"}) {
    EXPECT_EQ(seed_element("a", type, "p", "k", {}).icon, "sparkles") << type;
  }
}

}  // namespace
}  // namespace fellgrove
