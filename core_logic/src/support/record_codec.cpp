#include "support/record_codec.hpp"

namespace fellgrove::records {

std::string read_lenient_text(nlohmann::json value) {
  if (auto* text = value.get_ptr<std::string*>()) return std::move(*text);
  return {};
}

}  // namespace fellgrove::records
