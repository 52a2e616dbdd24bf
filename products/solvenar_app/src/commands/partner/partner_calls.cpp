/*
 * Gathers what a partner request needs from the command: the session supplies the user id and
 * master key, the managed state supplies the HTTP client, endpoints and site, and opening a call
 * joins these with the element store.
 */
#include "commands/partner/partner_calls.hpp"

#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"

namespace solvenar {

fellgrove::Result<std::optional<fellgrove::SavedCredential>> saved_partner_sign_in(fellgrove::StorageState& storage,
                                                                                   CommandCall& call) {
  // Needs the session's master key, so it must run while the call still holds its session copy.
  return fellgrove::get_cloud_credentials(storage, call.session().user_id, call.session().master_key.span(),
                                          fellgrove::kPartnerCredentialProvider);
}

fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call) {
  auto http = call.state<fellgrove::wordpress::PartnerSiteState>(state_key::partner_site);
  if (!http) return fellgrove::fail(http.error());
  return fellgrove::wordpress::PartnerClient{(*http)->client(), fellgrove::api::api_endpoint_lookup((*http)->endpoints()),
                                             (*http)->partner_site()};
}

fellgrove::Result<PartnerCallOpening> open_partner_call(CommandCall& call, fellgrove::StorageState& storage) {
  auto client = partner_client_of(call);
  if (!client) return fellgrove::fail(std::move(client.error()));
  // Built in place: the opening cannot move once its context points at its sink.
  return fellgrove::Result<PartnerCallOpening>(std::in_place, std::move(*client), storage, call.session().user_id);
}

std::shared_ptr<const fellgrove::api::ApiEndpointRegistry> program_endpoint_registry(const CommandCall& call) {
  // Looked up in the registry instead of through call.state, so a missing state gives null rather
  // than an error; the shared pointer lets a reader keep the endpoints after the command has
  // ended.
  auto http = call.registry().find<fellgrove::wordpress::PartnerSiteState>(state_key::partner_site);
  return http ? http->shared_endpoints() : nullptr;
}

}  // namespace solvenar
