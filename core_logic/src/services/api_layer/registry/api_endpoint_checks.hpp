#pragma once
// The checks that make an endpoint definition usable: non-blank provider, name, description and
// url; definition version 1; method GET, PUT, POST, PATCH or DELETE (trimmed, any ASCII case);
// input names non-blank and distinct once trimmed; every path input's "{name}" in the url; at
// most one kind of request body; and a response mapping only on a non-binary endpoint, onto a
// known element type, naming its attributes (ASCII case ignored) with exactly one of source_path
// or static_value. The first failure is a Validation error naming the endpoint key as read.
// Pure functions; they read the element type registry (built once on first use) and nothing
// else, so they are safe from any thread.

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "element/element_type_registry.hpp"
#include "services/api_layer/definitions/api_endpoint_definition.hpp"
#include "support/core_error.hpp"

namespace fellgrove::api {

// Reads one definition text and checks it; the definition unchanged, or the first failure.
Result<ApiEndpointDefinition> parse_api_endpoint_definition(std::string_view text);

// The reading alone; a failure is "Failed to parse API endpoint YAML: {the reader's text}".
Result<ApiEndpointDefinition> read_endpoint_definition_text(std::string_view text);

// The checks alone, with the element types looked up by `find_type` (nullptr for an unknown
// name).
using ElementTypeLookup = const ElementTypeSchema* (*)(std::string_view element_type);
Status check_api_endpoint_definition(const ApiEndpointDefinition& definition, ElementTypeLookup find_type);

// "API endpoint '{key}' maps to unknown ElementType '{type}'".
CoreError unknown_element_type_mapping_error(const ApiEndpointDefinition& definition, std::string_view element_type);

// The attribute names with ASCII A to Z lowered, nothing else changed.
std::set<std::string> element_type_attribute_name_set(std::span<const AttributeDefinition> attributes);

}  // namespace fellgrove::api
