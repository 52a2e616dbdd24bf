// The API definition record reader (YAML node tree, record reader, limits) on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/api_layer/definitions/api_endpoint_definition_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fellgrove::api::read_api_endpoint_definition(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
