#pragma once
// Reading one API endpoint definition text into its records (`ApiEndpointDefinition` with its
// inputs and optional response mapping) by the engine's definition-record rules
// (yaml/yaml_record_reader.hpp): keys, kinds and defaults as the records declare them, the
// first failure reported with its key path and line and column. Yields one complete record or
// the reader's error text, never a partial record. Whether the definition makes sense is the
// registry's check. Pure; safe from any thread.

#include <expected>
#include <string>
#include <string_view>

#include "services/api_layer/definitions/api_endpoint_definition.hpp"

namespace fellgrove::api {

std::expected<ApiEndpointDefinition, std::string> read_api_endpoint_definition(std::string_view text);

}  // namespace fellgrove::api
