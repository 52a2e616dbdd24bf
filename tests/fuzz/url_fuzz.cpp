// The URL parser on any bytes: a parse either fails or gives a serialisation that parses back to
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/url/url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = fellgrove::url::Url::parse(text);
  if (!url) return 0;
  const std::string href = url->href();
  auto again = fellgrove::url::Url::parse(href);
  if (!again || again->href() != href) std::abort();
  return 0;
}
