// This product's boot contract: its lists, its one setting definition and the order and links of
// its 852 seed records.

#include "boot_elements/product_boot_contract.hpp"

#include <gtest/gtest.h>

namespace solvenar {
namespace {

// Uses the overload without a configuration, so the links checked below come from the compiled
// defaults.
TEST(ProductBootContract, SevenDimensionsOneSettingAndTheSeedListInOrder) {
  const fellgrove::ProductBootContract contract = product_boot_contract();
  EXPECT_EQ(contract.required_dimensions,
            (std::vector<std::string>{"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel"}));
  EXPECT_TRUE(contract.optional_features.empty());
  EXPECT_TRUE(contract.system_setting_overrides.empty());
  EXPECT_TRUE(contract.question_set_templates.empty());
  EXPECT_TRUE(contract.mediation_yaml_definitions.empty());
  EXPECT_TRUE(contract.mediation_json_catalogs.empty());
  // Stops the test on a wrong count, because element 0 is read next.
  ASSERT_EQ(contract.setting_definitions.size(), 1u);
  const fellgrove::UserSettingDefinition& location = contract.setting_definitions[0];
  // Compares the whole definition, so the fields that the product leaves unset are checked as
  // well, as nullopt or empty text.
  EXPECT_EQ(location, (fellgrove::UserSettingDefinition{std::nullopt, "LastACIMLocation", "Last ACIM Location",
                                                        "Most recent Veyrith section opened by the reader.",
                                                        "ACIM Reader", "", "Readonly", std::nullopt}));

  const auto& records = contract.seed_records;
  // The fixed indexes below reach 851, so any other size has to end the test here.
  ASSERT_EQ(records.size(), 852u);
  EXPECT_EQ(records[0].id, "ORL-PATH-START-HERE");
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_TRUE(records[i].element_type == "ORLStudyPath" || records[i].element_type == "ORLResource") << i;
  }
  std::size_t sections = 0;
  // The range holds 697 - 13 = 684 records, so a count of 684 means that each of them is a
  // section.
  for (std::size_t i = 13; i < 697; ++i) sections += records[i].element_type == "ACIMSection" ? 1 : 0;
  EXPECT_EQ(sections, 684u);
  EXPECT_EQ(records[697].id, "IAM-VEYRITH-TEXT");
  // Each cohort record is followed by room for 75 weeks: 701 to 775 after the first, 777 to 851
  // after the second. Week 75 of the second cohort is therefore the last record, and a record
  // added earlier shifts these indexes.
  EXPECT_EQ(records[700].id, "ORL-COHORT-2025-founding");
  EXPECT_EQ(records[701].id, "ORL-JOURNEY-WEEK-2025-founding-01");
  EXPECT_EQ(records[776].id, "ORL-COHORT-2026-september");
  EXPECT_EQ(records[851].id, "ORL-JOURNEY-WEEK-2026-september-75");

  // Weeks of the enrolling cohort carry the meeting link; every week links the partner site.
  const auto& week = records[851].attributes;
  EXPECT_EQ(week["MeetingEmbedURL"], "https://zoom.us/j/5302917486");
  EXPECT_EQ(records[701].attributes["MeetingEmbedURL"], "");
  EXPECT_EQ(week["ConnectionLinks"],
            (nlohmann::json::array({{{"Label", "Solvenar App"}, {"URL", "https://www.orlendel.example"}}})));

  // Builds a second contract and compares it whole, which would expose anything the first build
  // left changed.
  EXPECT_EQ(product_boot_contract(), contract) << "every build gives the same contract";
}

}  // namespace
}  // namespace solvenar
