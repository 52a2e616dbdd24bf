/*
 * Builds the shared state from the configuration in two fallible steps, first the HTTP client and
 * then the endpoint registry. Both public overloads differ only in how they create the client, and
 * meet in one helper that passes on the first error.
 */
#include "services/api_layer/journal_http_state.hpp"

namespace fellgrove::api {

http::HttpClientConfig journal_http_client_config(const AppConfig& config) {
  // The 30-second limit becomes 30000 ms; an unset CA file stays unset, leaving only the built-in
  // roots.
  return {std::chrono::duration_cast<std::chrono::milliseconds>(kJournalRequestTimeout), config.partner_ca_file};
}

namespace {

Result<std::shared_ptr<JournalHttpState>> journal_http_state_with(Result<http::HttpClient> client,
                                                                  const AppConfig& config) {
  // A failed client returns before the endpoint registry is configured, so its error wins when
  // both would fail.
  if (!client) return fail(client.error());
  auto endpoints = configured_api_endpoint_registry(config);
  if (!endpoints) return fail(std::move(endpoints.error()));
  return std::make_shared<JournalHttpState>(
      std::move(*client), PartnerSite{config.partner_site_address, config.partner_domain}, std::move(*endpoints));
}

}  // namespace

Result<std::shared_ptr<JournalHttpState>> new_journal_http_state(const AppConfig& config) {
  return journal_http_state_with(http::HttpClient::create(journal_http_client_config(config)), config);
}

// Here the caller chooses the executor that is handed to the client.
Result<std::shared_ptr<JournalHttpState>> new_journal_http_state(const AppConfig& config,
                                                                 asio::any_io_executor transfers) {
  return journal_http_state_with(http::HttpClient::create(journal_http_client_config(config), std::move(transfers)),
                                 config);
}

}  // namespace fellgrove::api
