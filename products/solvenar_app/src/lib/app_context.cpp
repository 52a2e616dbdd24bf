/*
 * Puts together the context the program starts with: names and version from the product's
 * constants, one main window, the permission table, and a content security policy made from the
 * script hashes of the given assets. The window icon is not loaded from a file but computed pixel
 * by pixel.
 */
#include "lib/app_context.hpp"

#include <algorithm>
#include <cmath>

#include "assets/content_security_policy.hpp"
#include "identity/product.hpp"

namespace solvenar {

WindowIcon default_window_icon() {
  WindowIcon icon;
  constexpr int n = WindowIcon::kSize;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Measured from the pixel's centre, so the picture is symmetrical: x runs from -15.5 to
      // 15.5. A corner gives r of about 1.37 and stays transparent.
      const double cx = x + 0.5 - n / 2.0, cy = y + 0.5 - n / 2.0;
      const double r = std::sqrt(cx * cx + cy * cy) / (n / 2.0);
      double red = 0, green = 0, blue = 0, alpha = 0;
      if (r <= 1.0) {
        // Disc: blue at the top left to purple at the bottom right, softened at the rim.
        const double t = std::clamp((x + y) / (2.0 * n), 0.0, 1.0);
        red = 60 + 90 * t;
        green = 80 - 30 * t;
        blue = 200 + 30 * t;
        // (1 - r) * n / 2 is the distance to the rim in pixels, so only the outermost pixel's
        // width fades.
        alpha = std::clamp((1.0 - r) * n / 2.0, 0.0, 1.0) * 255;
        // Heart: (x^2 + y^2 - 1)^3 - x^2 y^3 <= 0, centred and scaled to the disc.
        const double hx = cx / (n * 0.30), hy = -(cy + 1.0) / (n * 0.30);
        const double f = std::pow(hx * hx + hy * hy - 1, 3) - hx * hx * hy * hy * hy;
        // Inside the heart f is at most 0 and the glow is 1; outside it falls off quickly, to
        // about 0.45 at f = 0.1.
        const double glow = std::exp(-std::max(0.0, f) * 8);
        red = red + (255 - red) * glow;
        green = green + (190 - green) * glow;
        blue = blue + (70 - blue) * glow;
      }
      auto* px = &icon.rgba[(y * n + x) * 4];
      px[0] = static_cast<std::uint8_t>(std::lround(red));
      px[1] = static_cast<std::uint8_t>(std::lround(green));
      px[2] = static_cast<std::uint8_t>(std::lround(blue));
      px[3] = static_cast<std::uint8_t>(std::lround(alpha));
    }
  }
  return icon;
}

AppContext build_app_context(EmbeddedAssetTable assets) {
  AppContext ctx;
  ctx.config.product_name = std::string(product::kName);
  ctx.config.version = std::string(product::kVersion);
  ctx.config.identifier = std::string(product::kIdentifier);
  WindowConfig main;
  main.title = std::string(product::kName);
  ctx.config.windows.push_back(main);
  ctx.config.capabilities = {"default"};
  ctx.config.bundle_icons = {"icons/SolvenarApp.icns", "icons/SolvenarApp.png", "icons/SolvenarApp.ico"};
  // The numbers repeat product::kVersion, "1.0.4", and must change together with it.
  ctx.package = PackageInfo{std::string(product::kName), 1, 0, 4, "", "", "solvenar_app"};
  ctx.icon = default_window_icon();
  ctx.permissions = &permission_table();
  ctx.content_security_policy = content_security_policy(assets.script_hashes);
  ctx.assets = assets;
  return ctx;
}

}  // namespace solvenar
