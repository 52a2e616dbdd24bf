#include "support/record_codec.hpp"

namespace fellgrove::records {

std::string read_lenient_text(nlohmann::json value) {
  if (auto* text = value.get_ptr<std::string*>()) return std::move(*text);
  return {};
}

// A little beyond the size, so a few escapes fit without a second buffer.
std::size_t record_text_capacity(std::size_t size) { return size + size / 64 + 16; }

}  // namespace fellgrove::records
