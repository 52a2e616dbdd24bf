#pragma once
// What every partner command shares: the saved partner sign-in of the session's user, the partner
// client it sends on, and the opening of one call over both; and the program's endpoint registry,
// which the partner site's state keeps for the boot and the seed as well. Partner commands are coroutine
// bodies: they never block (requests complete on the HTTP client's thread, pauses are timers), so
// a worker of the command runtime is free while their requests are out.

#include <memory>
#include <optional>
#include <string>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"
#include "security/cloud_credentials.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "services/api_layer/store/store_call_record_sink.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

// The partner sign-in saved for the session's user, none when nothing is saved.
fellgrove::Result<std::optional<fellgrove::SavedCredential>> saved_partner_sign_in(fellgrove::StorageState& storage,
                                                                                   CommandCall& call);

// The partner client of a command: the shared HTTP client of the `PartnerSiteState`, the program's
// endpoint registry and the configured partner site.
fellgrove::Result<fellgrove::wordpress::PartnerClient> partner_client_of(const CommandCall& call);

// One partner call ready to send: the command's partner client, the element store sink that its
// call records go to, and the context that names the session's user as their owner. The context
// points at the sink, so an opening never moves: it stays in the command's frame until its call
// has ended, and the call takes `client` and `context` from it.
struct PartnerCallOpening {
  PartnerCallOpening(fellgrove::wordpress::PartnerClient partner, fellgrove::StorageState& storage,
                     std::string owner_id)
      : client(std::move(partner)), records(storage), context{&records, std::move(owner_id)} {}
  PartnerCallOpening(const PartnerCallOpening&) = delete;
  PartnerCallOpening& operator=(const PartnerCallOpening&) = delete;

  fellgrove::wordpress::PartnerClient client;
  fellgrove::api::StoreApiCallRecordSink records;
  // Kept named and moved into the call, never braced in its co_await: GCC 12 destroys such
  // temporaries twice.
  fellgrove::api::ApiCallContext context;
};

// Fails with the error of a missing or mistyped `PartnerSiteState`.
fellgrove::Result<PartnerCallOpening> open_partner_call(CommandCall& call, fellgrove::StorageState& storage);

// The program's endpoint registry, which the setup step built from the configuration and keeps in
// the `PartnerSiteState`, for readers that outlive a command (the boot's and the seed's endpoint
// step); none when no such state is managed (that step then fails saying the registry was read
// before the configuration was known).
std::shared_ptr<const fellgrove::api::ApiEndpointRegistry> program_endpoint_registry(const CommandCall& call);

}  // namespace solvenar
