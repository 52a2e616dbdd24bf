// The app.ini reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/ini_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fellgrove::parse_ini(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
