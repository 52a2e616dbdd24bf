/*
 * Derives a partner site value from a base address and keeps one such value for the compiled
 * default.
 */
#include "services/orlendel_wordpress_service/partner_site.hpp"

#include <fmt/format.h>

#include "services/api_layer/url/url.hpp"

namespace fellgrove::wordpress {

Result<PartnerSite> partner_site_for(std::string_view base_address) {
  // The slashes go first, because paths are appended to the base address with a slash of their
  // own.
  std::string_view trimmed = base_address;
  while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  auto parsed = url::Url::parse(trimmed);
  if (!parsed || !parsed->has_host() || parsed->hostname().empty()) {
    return fail(CoreError::validation(fmt::format("Partner site address '{}' is not a web address", trimmed)));
  }
  std::string domain = parsed->hostname();
  if (domain.starts_with("www.")) domain.erase(0, 4);
  return PartnerSite{std::string(trimmed), std::move(domain)};
}

const PartnerSite& default_partner_site() {
  // Built on the first call; the language guarantees that this happens once, even when threads
  // race for it.
  static const PartnerSite site = *partner_site_for(kDefaultPartnerSiteAddress);
  return site;
}

}  // namespace fellgrove::wordpress
