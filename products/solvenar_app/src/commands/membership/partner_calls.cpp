#include "commands/membership/partner_calls.hpp"

#include "services/api_layer/journal_http_state.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"

namespace solvenar {

fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call) {
  // A whole partner client registered under the key (a test's stand-in site) is used as it is.
  if (auto ready = call.registry().find<fellgrove::wordpress::PartnerClient>(state_key::journal_http)) return *ready;
  auto http = call.state<fellgrove::api::JournalHttpState>(state_key::journal_http);
  if (!http) return fellgrove::fail(http.error());
  return fellgrove::wordpress::PartnerClient{(*http)->client(), fellgrove::api::api_endpoint_lookup((*http)->endpoints()),
                                             (*http)->partner_site()};
}

}  // namespace solvenar
