#pragma once
// The build-time application context: configuration, package information, the default window
// icon, the embedded front-end files and the command permission table. Assembled once from
// literals on the start-up thread; immutable afterwards and owned by the shell.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assets/embedded_asset_table.hpp"
#include "lib/permissions.hpp"

namespace solvenar {

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title;
  int width = 1280;
  int height = 820;
  int min_width = 400;
  bool resizable = true;
  bool fullscreen = false;
  bool drag_and_drop = true;
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::vector<std::string> capabilities;
  std::string frontend_dist = "ui/dist";
  std::vector<std::string> bundle_icons;
};

struct PackageInfo {
  std::string name;
  int major = 0, minor = 0, patch = 0;
  std::string authors;
  std::string description;
  std::string module_name;
};

// 32 x 32 pixels, 8-bit RGBA, rows from the top.
struct WindowIcon {
  static constexpr int kSize = 32;
  std::array<std::uint8_t, kSize * kSize * 4> rgba{};
};

struct AppContext {
  ApplicationConfig config;
  EmbeddedAssetTable assets;
  WindowIcon icon;
  PackageInfo package;
  const ResolvedPermissionTable* permissions = nullptr;
  std::string content_security_policy;
};

AppContext build_app_context(EmbeddedAssetTable assets);

// The product's badge: a round blue-to-purple disc with a glowing warm heart, transparent corners.
WindowIcon default_window_icon();

}  // namespace solvenar
