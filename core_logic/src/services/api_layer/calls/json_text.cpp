#include "services/api_layer/calls/json_text.hpp"

#include <fmt/format.h>

#include "support/json_text.hpp"

namespace fellgrove::api {

namespace {

// The deepest nesting of arrays and objects, strings skipped; stops counting past the limit.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > kMaxJsonNesting) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) {
  if (const auto at = text.find('\0'); at != std::string_view::npos) return std::unexpected(json::nul_byte_error(at));
  if (nesting_depth(text) > kMaxJsonNesting) {
    return std::unexpected(fmt::format("JSON nesting exceeds {} levels", kMaxJsonNesting));
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::string write_json_compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fellgrove::api
