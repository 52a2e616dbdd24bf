#pragma once
// The endpoint elements: one `APIEndpoint` element per definition of the registry, a mirror of
// the built-in catalogue in the element store (calls work from the registry, never from these).
// `ensure_api_endpoint_elements` makes the store match the program's registry (the one the setup
// step built from the configuration, which the boot and the seed are handed): it inserts a
// missing element, rewrites one whose type, address, topic, data blob, owner or metadata bytes
// differ from the built form, and leaves an equal one alone (its revision, key, origin, CRDT data
// and times untouched), so a second run writes nothing. Elements are never deleted here.
//
// The built texts are compact JSON with every object's members in ascending byte order, so one
// definition always gives the same bytes. Runs on its caller's thread; each store operation
// takes the store's own locks, so the run as a whole is not atomic. A failure stops the run:
// elements written before it stay written.

#include <vector>

#include "element/element.hpp"
#include "services/api_layer/definitions/api_endpoint_definition.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove::api {

inline constexpr std::string_view kApiEndpointElementType = "APIEndpoint";

// "APEND-" + provider + "-" + name.
std::string api_endpoint_element_id(const ApiEndpointDefinition& definition);

// The element of one definition, with a fresh revision.
Result<Element> api_endpoint_element(const ApiEndpointDefinition& definition);

// Whether a stored endpoint element already has the built form (the fields that are compared).
bool same_endpoint_element(const Element& stored, const Element& built);

// One element per definition of `registry`, in its iteration order: the stored one when it was
// left alone, the one just written otherwise.
Result<std::vector<Element>> ensure_api_endpoint_elements(StorageState& store, const ApiEndpointRegistry& registry);

}  // namespace fellgrove::api
