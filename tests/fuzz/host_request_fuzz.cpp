// The host's request head reader on any bytes: it answers a request or a status, never crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/host/http_request.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto req = solvenar::parse_request_head(std::string_view(reinterpret_cast<const char*>(data), size));
  if (req) (void)req->query_param("ipc");
  return 0;
}
