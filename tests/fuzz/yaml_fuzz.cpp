// The YAML reader (node tree and its limits) on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "yaml/yaml_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fellgrove::yaml::parse_yaml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
