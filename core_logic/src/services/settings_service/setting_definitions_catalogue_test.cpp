/*
 * Pins the built-in catalogue row by row and the way product definitions are merged into it. Rows
 * are addressed by index, so adding or moving a built-in definition means updating the expected
 * names, the indexes and the merged size together. The merge test feeds definitions that differ
 * only in name and label, which is enough to tell which one won.
 */
#include "services/settings_service/setting_definitions_catalogue.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

// Only name and label vary; the fixed remaining fields differ from those of the built-in rows, so
// a replaced row is easy to tell.
UserSettingDefinition product(std::string name, std::string label) {
  return {std::nullopt, std::move(name), std::move(label), "d", "Group", "v", "Text", std::nullopt};
}

std::vector<std::string> names_of(const std::vector<UserSettingDefinition>& list) {
  std::vector<std::string> names;
  for (const auto& d : list) names.push_back(d.setting_name);
  return names;
}

TEST(SettingCatalogue, TheTwentyTwoBuiltInDefinitionsInOrder) {
  const auto builtin = builtin_user_setting_definitions();
  EXPECT_EQ(names_of(builtin),
            (std::vector<std::string>{"Theme", "UIScale", "AutoFocusOnActivity", "AutoFocusTriggerDistance",
                                      "AutoFocusEdgeRevealDistance", "Language", "LoopFrequency", "KeepInBackground",
                                      "BackgroundImage", "UIOpacity", "PanelOpacity", "GlassOpacity",
                                      "BackgroundImageFit", "ToolbarBlur", "CardBlur", "AIVerbosity", "AIAutoContext",
                                      "AIModel", "AIReasoningEffort", "AIApiKey", "AIOrganizationId",
                                      "AIEndpointUrl"}));
  // Definitions carry no id; the name is streamed so that a failure tells which row has one.
  for (const auto& d : builtin) EXPECT_FALSE(d.id) << d.setting_name;

  // One row is compared whole, which also catches arguments swapped between neighbouring string
  // fields.
  EXPECT_EQ(builtin[0], (UserSettingDefinition{std::nullopt, "Theme", "Theme", "Application Color Theme",
                                               "Appearance Settings", "Light", "Select",
                                               std::vector<std::string>{"Light", "Dark", "System"}}));
  EXPECT_EQ(builtin[1].parent, "Appearance");
  EXPECT_EQ(builtin[1].description, "Scale shared interface text and controls (0.75-2.0)");
  // Rows 10 to 15 use an en dash (U+2013) between the bounds.
  EXPECT_EQ(builtin[9].description, "Opacity of the overall UI shell (0.2\xE2\x80\x93" "1.0)");
  // The literal is split after \x93 because a hex escape takes in every hex digit that follows;
  // the 4 and 0 would otherwise become part of it.
  EXPECT_EQ(builtin[13].description, "Backdrop blur strength for toolbars and navigation bars (0\xE2\x80\x93" "40)");
  EXPECT_EQ(builtin[14].label, "Card / Panel Blur");
  EXPECT_EQ(builtin[11].value, "0.85");
  EXPECT_EQ(builtin[18].choices,
            (std::vector<std::string>{"default", "minimal", "low", "medium", "high", "xhigh", "none"}));
  EXPECT_EQ(builtin[5].choices, (std::vector<std::string>{"en-US", "es-ES", "fr-FR"}));
  // These three rows, the background image, the key and the organization id, start out empty until
  // the user fills them in.
  for (std::size_t i : {8u, 19u, 20u}) EXPECT_EQ(builtin[i].value, "") << builtin[i].setting_name;
  EXPECT_EQ(builtin[21].value, "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(builtin[19].input_type, "Password");
  EXPECT_EQ(builtin[8].input_type, "ImagePicker");
}

TEST(SettingCatalogue, ProductDefinitionsReplaceInPlaceOrAppend) {
  // An empty product list must leave the table untouched, order included.
  EXPECT_EQ(user_setting_definitions({}), builtin_user_setting_definitions());

  // The four cover an exact match, a match but for case, a new name and a repeat of that new name.
  const std::vector<UserSettingDefinition> defs{product("Theme", "Mine"), product("theme", "lower"),
                                                product("Extra", "first"), product("Extra", "second")};
  const auto merged = user_setting_definitions(defs);
  // 22 built-in rows plus "theme" and "Extra" make 24: "Theme" replaces row 0 and the second
  // "Extra" replaces the first.
  ASSERT_EQ(merged.size(), 24u);
  EXPECT_EQ(merged[0].label, "Mine");
  EXPECT_EQ(merged[22].setting_name, "theme");
  EXPECT_EQ(merged[23].setting_name, "Extra");
  EXPECT_EQ(merged[23].label, "second");
}

}  // namespace
}  // namespace fellgrove
