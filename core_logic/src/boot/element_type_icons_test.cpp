// Icons from the dimension files: SVG markup only, the first definition of a type wins, broken
// files contribute nothing, and the fallbacks by exact type name.

#include "boot/element_type_icons.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

constexpr const char* kSvg = "<svg viewBox=\"0 0 1 1\"/>";

// Each type in the first entry tries one shape of icon. A plain word, blanks, an empty text, a
// number and a list are all refused, and so is a type whose body is not a mapping. A tag does not
// change the verdict: tagged markup counts, a tagged number does not.
TEST(ElementTypeIcons, OnlyNonBlankSvgMarkupCountsAsAnIcon) {
  // The text starts with a UTF-8 byte order mark, which must not keep the file from being read.
  const std::string yaml = std::string("\xEF\xBB\xBF") + R"(FIRST:
  Icon: "  <svg a/>  "
  ElementTypes:
    Named: {Icon: users}
    Blank: {Icon: "   "}
    Empty: {Icon: ""}
    Number: {Icon: 12}
    Listed: {Icon: ["<svg/>"]}
    Tagged: {Icon: !markup "<svg t/>"}
    TaggedNumber: {Icon: !markup 12}
    Good: {Icon: "<svg g/>"}
    Bare: bare
SECOND:
  Icon: "<svg b/>"
  ElementTypes:
    Good: {Icon: "<svg later/>"}
)";
  // Single-quoted YAML lets the markup's double quotes stand without escapes. "Good" is defined
  // here again, to test precedence across files.
  const std::string other_text = std::string("X:\n  ElementTypes:\n    Good: {Icon: '") + kSvg + "'}\n    Own: {Icon: '" +
                            kSvg + "'}\n";
  const DimensionFile table[] = {{"First.YAML", yaml}, {"Broken.YAML", "a: [b\n  c: {"}, {"Other.yaml", other_text}};
  // The empty name list selects the whole table, including the broken file, which adds nothing and
  // does not stop the file after it.
  const IconRegistry registry = load_element_type_icons_in(table, {});
  // The later top-level entry of a file gives the dimension its icon.
  EXPECT_EQ(registry.dimension_icons, (std::map<std::string, std::string>{{"First", "<svg b/>"}}));
  EXPECT_EQ(registry.element_type_icons,
            (std::map<std::string, std::string>{{"Good", "<svg g/>"}, {"Own", kSvg}, {"Tagged", "<svg t/>"}}));

  const std::vector<std::string> only_other{"Other.yaml"};
  // With the first file filtered out, its "Good" no longer takes precedence and this file's icon
  // is used.
  const IconRegistry other = load_element_type_icons_in(table, only_other);
  EXPECT_EQ(other.element_type_icons.at("Good"), kSvg);
  const std::vector<std::string> unknown{"Nowhere.YAML"};
  // A list that matches no file gives an empty registry; only an empty list means all files.
  EXPECT_TRUE(load_element_type_icons_in(table, unknown).element_type_icons.empty());
}

TEST(ElementTypeIcons, TheBuiltInFilesGiveSvgIconsOnly) {
  const IconRegistry all = load_element_type_icons({});
  const IconRegistry users = load_element_type_icons(std::vector<std::string>{"Users.YAML"});
  // Reading fewer files cannot yield more types, because a type is left out of the registry only
  // for want of an icon.
  EXPECT_LE(users.element_type_icons.size(), all.element_type_icons.size());
  for (const auto& [type, icon] : all.element_type_icons) EXPECT_NE(icon.find("<svg"), std::string::npos) << type;
  for (const auto& [stem, icon] : all.dimension_icons) EXPECT_NE(icon.find("<svg"), std::string::npos) << stem;
}

TEST(ElementTypeIcons, FallbacksGoByTheExactTypeName) {
  const std::map<std::string, std::string> registered{{"Known", kSvg}, {"SystemSetting", kSvg}};
  // "SystemSetting" is registered here, so its markup must beat the fallback word. "Color" and
  // "color" get "grid", since only the capital spelling has a fallback of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"Known", kSvg},          {"SystemSetting", kSvg}, {"COLOR", "sun"},         {"Color", "grid"},
      {"color", "grid"},        {"Dimension", "layers"},  {"IAMStructure", "aperture"}, {"Other", "grid"},
  };
  for (const auto& [type, icon] : cases) EXPECT_EQ(element_type_icon(type, registered), icon) << type;
  EXPECT_EQ(element_type_icon("SystemSetting", {}), "settings");
}

}  // namespace
}  // namespace fellgrove
