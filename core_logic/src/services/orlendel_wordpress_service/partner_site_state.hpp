#pragma once
// The partner site's state, managed under `state_key::partner_site`: what every partner call
// (journey, membership, journal) is sent with. It holds the program's one HTTP client, built once
// in the setup step with a total time limit of 30 seconds per request and, when the configuration
// names one ([Partner] "CA File"), an extra PEM file of trusted roots beside the system's (TLS
// verification is never switched off); the checked partner site of that configuration; and the
// program's one endpoint registry, built here once from it, so partner calls, the boot and the
// seed name the same site without reading "app.ini" again. Commands take it and hand `client()`
// to the declarative API layer. It lives for the program's lifetime and never changes; safe from
// any thread (the client is a shared handle built for concurrent use).

#include <chrono>
#include <memory>

#include <asio/any_io_executor.hpp>

#include "config/app_config.hpp"
#include "services/api_layer/http/http_client.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "support/core_error.hpp"

namespace fellgrove::wordpress {

inline constexpr std::chrono::seconds kPartnerRequestTimeout{30};

class PartnerSiteState {
 public:
  PartnerSiteState(http::HttpClient client, PartnerSite partner_site,
                   std::shared_ptr<const api::ApiEndpointRegistry> endpoints)
      : client_(std::move(client)), partner_site_(std::move(partner_site)), endpoints_(std::move(endpoints)) {}
  const http::HttpClient& client() const { return client_; }
  const PartnerSite& partner_site() const { return partner_site_; }
  const api::ApiEndpointRegistry& endpoints() const { return *endpoints_; }
  // The registry for readers that outlive a command (the boot's and the seed's endpoint step).
  const std::shared_ptr<const api::ApiEndpointRegistry>& shared_endpoints() const { return endpoints_; }

 private:
  http::HttpClient client_;
  PartnerSite partner_site_;
  std::shared_ptr<const api::ApiEndpointRegistry> endpoints_;  // never null
};

// The client settings that the configuration gives.
http::HttpClientConfig partner_http_client_config(const AppConfig& config);

// Fails (Internal) when the client cannot be set up or the CA file cannot be read, or with the
// registry's error. The client drives its transfers on `transfers` (the command runtime's
// workers), or without it on a thread of its own.
Result<std::shared_ptr<PartnerSiteState>> new_partner_site_state(const AppConfig& config);
Result<std::shared_ptr<PartnerSiteState>> new_partner_site_state(const AppConfig& config,
                                                                 asio::any_io_executor transfers);

}  // namespace fellgrove::wordpress
