/*
 * Checks the palette in three steps: the records made from the table, the node map built from a
 * mixed list of records, and the element written to a temporary store. The expected values are
 * written out in full, so a change to the table, the numbering or the node layout shows up here.
 */
#include "services/settings_service/material_palette.hpp"

#include <gtest/gtest.h>

#include "security/tests/store_fixture.hpp"
#include "support/json_text.hpp"

namespace fellgrove {
namespace {

TEST(MaterialPalette, SeedRecords) {
  const auto records = material_color_records();
  ASSERT_EQ(records.size(), 19u);
  EXPECT_EQ(records.front(), (SeedRecord{"CLR-MD-RED_500", "COLOR", "[1.1]", "EMS", "Red 500",
                                         nlohmann::json{{"HEX", "#F44336"},
                                                        {"RGB", "244,67,54"},
                                                        {"CMYK", "0,73,78,4"},
                                                        {"Wavelength", "620-750"},
                                                        {"MaterialDesignName", "Red 500"}},
                                         "sun", "Red 500"}));
  // For table rows kind and key both carry the label; the structure reads the first as a fallback
  // name and the second as the node's label.
  EXPECT_EQ(records[3].kind, "Deep Purple 500");
  EXPECT_EQ(records[3].key, "Deep Purple 500");
  EXPECT_EQ(records.back().id, "CLR-MD-BLUE_GREY_500");
  EXPECT_EQ(records.back().path, "[1.19]");
  // The canonical text has its keys in sorted order, so it can be compared as one string.
  EXPECT_EQ(json::canonical_json(records[17].attributes),
            R"({"CMYK":"0,0,0,38","HEX":"#9E9E9E","MaterialDesignName":"Grey 500","RGB":"158,158,158","Wavelength":"380-750"})");
}

TEST(MaterialPalette, TheStructureListsOnlyColourRecords) {
  auto records = material_color_records();
  // Differs from the accepted type only in letter case, which is enough for it to be left out.
  SeedRecord other{"X", "Color", "[9]", "EMS", "x", nlohmann::json::object(), "", "x"};
  records.insert(records.begin() + 1, other);
  SeedRecord odd = material_color_record(material_palette_rows()[0], 0);
  // Has the right type but a number as HEX and no other attributes, to reach the empty-text and
  // fallback paths.
  odd.id = "CLR-ODD";
  odd.attributes = {{"HEX", 5}};
  odd.kind = "Odd kind";
  records.push_back(odd);

  const auto nodes = build_material_palette_structure(records);
  // 19 table colours and the odd one make 20 children, and the root is the 21st node.
  EXPECT_EQ(nodes.size(), 21u);
  EXPECT_EQ(json::canonical_json(nodes["[1]"]),
            R"({"aliases":["MATERIAL_COLOR_PALETTE"],"ce":"nn","id":"IAM-COLOR-PALETTE-MATERIAL",)"
            R"("label":"Material Design Palette","quantity":"20","type":"IAMStructure"})");
  EXPECT_EQ(json::canonical_json(nodes["[1.1]"]),
            R"({"CMYK":"0,73,78,4","HEX":"#F44336","MaterialDesignName":"Red 500","RGB":"244,67,54",)"
            R"("Wavelength":"620-750","ce":"nn","id":"CLR-MD-RED_500","label":"Red 500","quantity":"#F44336","type":"COLOR"})");
  // The skipped record sits between the first two colours but takes no number, so the second
  // colour is still [1.2].
  EXPECT_EQ(nodes["[1.2]"]["id"], "CLR-MD-PINK_500");
  // A HEX that is not text becomes an empty string, and quantity repeats it.
  EXPECT_EQ(nodes["[1.20]"]["HEX"], "");
  EXPECT_EQ(nodes["[1.20]"]["quantity"], "");
  EXPECT_EQ(nodes["[1.20]"]["MaterialDesignName"], "Odd kind");
}

TEST(MaterialPalette, SeedingWritesOneStructureElement) {
  testing::TempStore store;
  const auto records = material_color_records();
  ASSERT_TRUE(seed_material_palette_structure(store.access(), records));
  const Element first = **store.access().get_element("IAM-COLOR-PALETTE-MATERIAL", "IAMStructure");
  EXPECT_EQ(first.element_topic, "ColorPalette");
  EXPECT_EQ(first.element_address, "[1]");
  EXPECT_EQ(first.element_meta_data, R"({"iam_type":"MaterialColorPalette"})");
  EXPECT_FALSE(first.element_owner_id);
  // The stored blob is an envelope, with the node map under its "it" key.
  const auto envelope = *json::parse_json(std::string(first.element_data_blob->begin(), first.element_data_blob->end()));
  EXPECT_EQ(envelope["it"]["[1]"]["quantity"], "19");

  // The same records are seeded again: the revision must differ while the number of structure
  // elements stays at one.
  ASSERT_TRUE(seed_material_palette_structure(store.access(), records));
  const Element second = **store.access().get_element("IAM-COLOR-PALETTE-MATERIAL", "IAMStructure");
  EXPECT_NE(second.element_revision, first.element_revision);
  EXPECT_EQ(store.access().list_elements_by_type("IAMStructure")->size(), 1u);
}

}  // namespace
}  // namespace fellgrove
