/*
 * Assembles the shared partner state from the configuration. Both public builders differ only in
 * how they create the HTTP client, and hand its result to one helper that adds the site and the
 * endpoint registry.
 */
#include "services/orlendel_wordpress_service/partner_site_state.hpp"

namespace fellgrove::wordpress {

http::HttpClientConfig partner_http_client_config(const AppConfig& config) {
  // The client counts in milliseconds, so 30 s becomes 30000 ms.
  return {std::chrono::duration_cast<std::chrono::milliseconds>(kPartnerRequestTimeout), config.partner_ca_file};
}

namespace {

Result<std::shared_ptr<PartnerSiteState>> partner_site_state_with(Result<http::HttpClient> client,
                                                                  const AppConfig& config) {
  // A client error is returned before the registry is built, so it wins when both would fail. The
  // state is only made once both exist.
  if (!client) return fail(client.error());
  auto endpoints = api::configured_api_endpoint_registry(config);
  if (!endpoints) return fail(std::move(endpoints.error()));
  return std::make_shared<PartnerSiteState>(
      std::move(*client), PartnerSite{config.partner_site_address, config.partner_domain}, std::move(*endpoints));
}

}  // namespace

Result<std::shared_ptr<PartnerSiteState>> new_partner_site_state(const AppConfig& config) {
  return partner_site_state_with(http::HttpClient::create(partner_http_client_config(config)), config);
}

Result<std::shared_ptr<PartnerSiteState>> new_partner_site_state(const AppConfig& config,
                                                                 asio::any_io_executor transfers) {
  return partner_site_state_with(http::HttpClient::create(partner_http_client_config(config), std::move(transfers)),
                                 config);
}

}  // namespace fellgrove::wordpress
