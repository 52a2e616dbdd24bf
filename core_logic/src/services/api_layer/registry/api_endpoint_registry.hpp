#pragma once
// The endpoint registry: every built-in API endpoint definition, read and checked once, keyed by
// its endpoint key (provider, "/", name, exactly as read). The texts carry the compiled default
// partner site address; before a definition is checked, a url that starts with that address has
// it replaced by the configured one ([Partner] "Site Address" of app.ini).
//
// A program has one registry: the setup step builds it once, after app.ini is read, with the
// configured address, and keeps it for the program's life beside the HTTP client (in the
// `PartnerSiteState`); the partner calls, the boot and the seed are handed that one. There is no
// registry of the process to fall back on: one process may hold several programs (tests do, each
// with its own stand-in partner site), and a reader that was handed none fails with
// `registry_read_before_configuration()` instead of reaching a registry of the compiled address.
// A built registry never changes and is read without locks from any thread; the build functions
// are pure and may run on any thread.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/app_config.hpp"
#include "element/element_type_registry.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "services/api_layer/definitions/api_endpoint_definition.hpp"
#include "support/core_error.hpp"
#include "support/embedded_file.hpp"

namespace fellgrove {
namespace embedded {
// The built-in definition texts by file name ("wordpress-orlendel-journey-week.api"), ascending.
std::span<const EmbeddedFile> embedded_api_endpoint_files();
}  // namespace embedded

namespace api {

// Iteration order is not defined; readers look up by exact key.
using ApiEndpointRegistry = StringHashMap<ApiEndpointDefinition>;

// `url` with a leading `compiled_address` (followed by nothing, "/", "?" or "#") replaced by
// `site_address`; unchanged otherwise.
std::string with_site_address(std::string_view url, std::string_view compiled_address, std::string_view site_address);

// Reads, re-bases and checks each text in table order. Failures (Validation): "Invalid embedded
// API endpoint '{file}': {the check's whole error text}" and "Duplicate embedded API endpoint key:
// '{key}'". A failed build yields no map.
Result<ApiEndpointRegistry> build_api_endpoint_registry(std::span<const EmbeddedFile> files,
                                                        std::string_view partner_site_address);

// The registry of the built-in texts for this partner site address.
Result<ApiEndpointRegistry> embedded_api_endpoint_registry(std::string_view partner_site_address);

// The program's registry, as the setup step builds it from the configuration.
Result<std::shared_ptr<const ApiEndpointRegistry>> configured_api_endpoint_registry(const AppConfig& config);

// What a reader that was handed no registry fails with (Internal): a programming error, since
// the setup step builds the registry before any command runs.
CoreError registry_read_before_configuration();

// The lookup for `call_api_endpoint` in a registry, which must outlive the lookup.
ApiEndpointLookup api_endpoint_lookup(const ApiEndpointRegistry& registry);

}  // namespace api
}  // namespace fellgrove
