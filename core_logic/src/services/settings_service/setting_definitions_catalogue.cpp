/*
 * Builds the list of user-setting definitions that the rest of the program works from. A fixed
 * table is written out row by row through a small helper, and the merge starts from a fresh copy
 * of that table and lays the product's definitions over it one by one. A row is identified by its
 * setting name alone, so a product can take over a built-in row without moving it. No state is
 * kept between calls, and the result owns its texts, so the product's list need not outlive the
 * call.
 */
#include "services/settings_service/setting_definitions_catalogue.hpp"

#include <algorithm>

#include "config/app_config.hpp"

namespace fellgrove {

namespace {

// Makes one table row with no id, since a definition describes a setting rather than a stored one.
// The first six parameters are all strings, so two swapped arguments still compile; keep the order
// name, label, description, parent, value, input type.
UserSettingDefinition def(std::string name, std::string label, std::string description, std::string parent,
                          std::string value, std::string input_type,
                          std::optional<std::vector<std::string>> choices = std::nullopt) {
  // The initialiser is positional and must follow the member order of UserSettingDefinition. The
  // strings are taken by value and moved on, so a row costs no second copy here.
  return UserSettingDefinition{std::nullopt,     std::move(name),       std::move(label),  std::move(description),
                               std::move(parent), std::move(value), std::move(input_type), std::move(choices)};
}

using Choices = std::vector<std::string>;

}  // namespace

// Gives the table in a fixed order that the merge relies on to keep replaced rows in place. A new
// row shifts the positions of those after it and changes the count, both of which the tests check.
std::vector<UserSettingDefinition> builtin_user_setting_definitions() {
  // Default values are texts even for numbers and switches, such as "1000" or "false". Rows of
  // input type Select carry their choices, with the default among them; the other rows carry none.
  // The ranges named in descriptions are wording only and are not enforced here.
  return {
      def("Theme", "Theme", "Application Color Theme", "Appearance Settings", "Light", "Select",
          Choices{"Light", "Dark", "System"}),
      def("UIScale", "UI Scale", "Scale shared interface text and controls (0.75-2.0)", "Appearance", "1.0", "Slider"),
      def("AutoFocusOnActivity", "Auto Focus on Activity",
          "Gently hide surrounding interface regions while focusing on the center activity", "Appearance Settings",
          "true", "Switch"),
      def("AutoFocusTriggerDistance", "Auto Focus Trigger Distance",
          "Pointer movement distance inside the activity region before auto focus starts", "Appearance Settings", "5",
          "Slider"),
      def("AutoFocusEdgeRevealDistance", "Auto Focus Edge Reveal Distance",
          "Distance from a screen edge that reveals surrounding interface regions", "Appearance Settings", "5",
          "Slider"),
      def("Language", "Language", "Interface Language", "Application Settings", "en-US", "Select",
          Choices{"en-US", "es-ES", "fr-FR"}),
      def("LoopFrequency", "Loop Frequency", "Master loop frequency in ms", "Application Settings", "1000", "Slider"),
      def("KeepInBackground", "Keep in Background", "Keep app running when closed", "Application Settings", "false",
          "Switch"),
      def("BackgroundImage", "Background Image", "ID of the Image element used as the app background wallpaper",
          "Appearance Settings", "", "ImagePicker"),
      def("UIOpacity", "UI Shell Opacity", "Opacity of the overall UI shell (0.2\u20131.0)", "Appearance Settings",
          "1.0", "Slider"),
      def("PanelOpacity", "Panel Opacity", "Opacity of content panels and sidebars (0.2\u20131.0)",
          "Appearance Settings", "1.0", "Slider"),
      def("GlassOpacity", "Glass / Card Opacity", "Opacity of glass-effect cards and overlays (0.1\u20131.0)",
          "Appearance Settings", "0.85", "Slider"),
      def("BackgroundImageFit", "Background Image Fit", "Controls how the background image fills the screen",
          "Appearance Settings", "cover", "Select", Choices{"cover", "contain", "stretch"}),
      def("ToolbarBlur", "Toolbar / Nav Blur", "Backdrop blur strength for toolbars and navigation bars (0\u201340)",
          "Appearance Settings", "16", "Slider"),
      def("CardBlur", "Card / Panel Blur", "Backdrop blur strength behind content cards and panels (0\u201340)",
          "Appearance Settings", "0", "Slider"),
      def("AIVerbosity", "Verbose Responses", "Show detailed reasoning and step-by-step responses",
          "Interactive Intelligence", "false", "Switch"),
      def("AIAutoContext", "Auto Context", "Automatically include current workspace context in AI requests",
          "Interactive Intelligence", "false", "Switch"),
      def("AIModel", "Model", "Default chat model used by the Global AI window", "Interactive Intelligence",
          "gpt-4o-mini", "Text"),
      def("AIReasoningEffort", "Reasoning Effort", "Reasoning effort sent for supported reasoning-capable models",
          "Interactive Intelligence", "default", "Select",
          Choices{"default", "minimal", "low", "medium", "high", "xhigh", "none"}),
      def("AIApiKey", "API Key", "OpenAI-compatible API key for Interactive Intelligence", "API Credentials", "",
          "Password"),
      def("AIOrganizationId", "Organization ID", "Optional organization ID for API requests", "API Credentials", "",
          "Text"),
      def("AIEndpointUrl", "Endpoint URL", "API endpoint URL for Interactive Intelligence", "API Credentials",
          std::string(kDefaultAiEndpointUrl), "Text"),
  };
}

// Each product definition is looked up in the list merged so far, not in the built-in table alone.
// Of two product definitions with one name, the later therefore replaces the earlier instead of
// adding a second row, and setting names stay unique as long as the built-in ones are.
std::vector<UserSettingDefinition> user_setting_definitions(std::span<const UserSettingDefinition> product_definitions) {
  std::vector<UserSettingDefinition> merged = builtin_user_setting_definitions();
  for (const UserSettingDefinition& product : product_definitions) {
    // The search starts afresh for each definition, because an append may move the vector's
    // storage and leave an older iterator dangling. The comparison is exact, so "theme" does not
    // match "Theme".
    auto same = std::find_if(merged.begin(), merged.end(),
                             [&](const UserSettingDefinition& d) { return d.setting_name == product.setting_name; });
    // A match is overwritten as a whole, id and choices included. Nothing of the old row is kept,
    // so a product that only wants another label must still supply the value, parent and input
    // type.
    if (same != merged.end()) {
      *same = product;
    } else {
      // Appended rows can be matched by later ones: with "Extra" given twice, the first lands at
      // index 22 and the second overwrites it there.
      merged.push_back(product);
    }
  }
  return merged;
}

}  // namespace fellgrove
