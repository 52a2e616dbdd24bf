/*
 * Checks the joined seed list against the built-in book data, and the failure path against a small
 * broken set. The positions are fixed numbers added up from the size of each block, so a record
 * added anywhere moves the expected positions after it.
 */
#include "boot/product_seed_list.hpp"

#include <gtest/gtest.h>

#include "boot/book_dataset.hpp"

namespace fellgrove {
namespace {

TEST(ProductSeedList, CatalogueThenBooksThenEachCohortWithItsWeeks) {
  const JourneyLinks links{"https://meet.example.test/j/5302917486", "https://partner.example.test"};
  const auto records = build_seed_elements(built_in_book_files(), links);
  ASSERT_TRUE(records.has_value()) << records.error().message;
  // The indexes below reach 851 and operator[] does no bounds check, so a wrong size has to end
  // the test here.
  ASSERT_EQ(records->size(), 852u);
  EXPECT_EQ((*records)[0].id, "ORL-PATH-START-HERE");
  const auto type_at = [&](std::size_t i) { return (*records)[i].element_type; };
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(type_at(i), "ORLStudyPath");
  for (std::size_t i = 3; i < 13; ++i) EXPECT_EQ(type_at(i), "ORLResource");
  for (std::size_t i = 13; i < 697; ++i) ASSERT_EQ(type_at(i), "ACIMSection") << i;
  EXPECT_EQ((*records)[13].id, "ACIM-SECTION-TEXT-0001");
  // The Workbook sections start at 13 + 274 = 287 and the Manual sections at 287 + 379 = 666.
  EXPECT_EQ((*records)[13 + 274].id, "ACIM-SECTION-WORKBOOK-0001");
  EXPECT_EQ((*records)[13 + 274 + 379].id, "ACIM-SECTION-MANUAL-0001");
  EXPECT_EQ((*records)[697].id, "IAM-VEYRITH-TEXT");
  EXPECT_EQ((*records)[699].id, "IAM-VEYRITH-MANUAL");
  EXPECT_EQ((*records)[700].id, "ORL-COHORT-2025-founding");
  for (std::size_t i = 701; i < 776; ++i) ASSERT_EQ(type_at(i), "ORLJourneyWeek") << i;
  EXPECT_EQ((*records)[776].id, "ORL-COHORT-2026-september");
  EXPECT_EQ((*records)[851].id, "ORL-JOURNEY-WEEK-2026-september-75");
}

TEST(ProductSeedList, ABookFaultEndsTheBuildWithItsText) {
  const BookFiles broken{R"({"Text": {}, "Workbook": {"1": {"book_section": "Lesson 1"}}, "Manual": {}})", "{}",
                         R"({"Lesson 1": {"title": "Lesson 1", "plain": "Text."}})", "{}"};
  const auto records = build_seed_elements(broken, {});
  ASSERT_FALSE(records.has_value());
  // The whole message is compared, so build_seed_elements has to pass the error of the failed step
  // on unaltered.
  EXPECT_EQ(records.error().message, "ACIM Workbook dataset is missing 'Opening Notes for Part One'");
}

}  // namespace
}  // namespace fellgrove
