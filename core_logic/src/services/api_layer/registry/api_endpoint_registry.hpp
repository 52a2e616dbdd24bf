#pragma once
// The endpoint registry: every built-in API endpoint definition, read and checked once, keyed by
// its endpoint key (provider, "/", name, exactly as read). The texts carry the compiled default
// partner site address; before a definition is checked, a url that starts with that address has
// it replaced by the configured one ([Partner] "Site Address" of app.ini).
//
// The program's registry lives in one slot filled exactly once, on the first call of
// `api_endpoint_registry()` from whatever thread (others wait meanwhile); the outcome, the map
// or the first error, never changes afterwards, and the map is then read without locks. A
// failed build is kept: every later call yields a copy of the same error. The build functions
// themselves are pure and may run on any thread.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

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

// The one-time initialiser of the built-in slot: the built-in texts with the compiled partner
// site address. The program builds its configured registry once at setup instead.
Result<ApiEndpointRegistry> build_init_embedded_api_endpoint_registry();

// The program's registry (built on first use), or a copy of its build error.
Result<const ApiEndpointRegistry*> api_endpoint_registry();

// Lookups for `call_api_endpoint`: in the program's registry, or in a given one (which must
// outlive the lookup).
ApiEndpointLookup api_endpoint_lookup();
ApiEndpointLookup api_endpoint_lookup(const ApiEndpointRegistry& registry);

}  // namespace api
}  // namespace fellgrove
