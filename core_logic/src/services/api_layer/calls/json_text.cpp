#include "services/api_layer/calls/json_text.hpp"

#include "support/json_text.hpp"

namespace fellgrove::api {

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) {
  return json::parse_outside_json(text, kMaxJsonNesting);
}

std::string write_json_compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fellgrove::api
