#pragma once
// The `PartnerSiteState` as the setup step builds it from an "app.ini" whose [Partner] section names
// a stand-in partner site (and, for one on TLS, the file of the test CA that signed it): the
// configured endpoint registry, partner site and HTTP client that every partner command takes.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "config/ini_document.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"

namespace fellgrove::testing {

inline Result<std::shared_ptr<wordpress::PartnerSiteState>> configured_partner_site(
    std::string_view site_address, const std::optional<std::filesystem::path>& ca_file = std::nullopt) {
  IniDocument ini;
  ini.add_section("Partner");
  ini.set("Partner", "Site Address", std::string(site_address));
  if (ca_file) ini.set("Partner", "CA File", ca_file->string());
  auto config = app_config_from(ini);
  if (!config) return fail(std::move(config.error()));
  return wordpress::new_partner_site_state(*config);
}

}  // namespace fellgrove::testing
