#include "services/api_layer/calls/json_text.hpp"

#include <optional>

#include <fmt/format.h>

#include "support/json_text.hpp"

namespace fellgrove::api {

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view text) {
  return json::parse_outside_json(text, kMaxJsonNesting);
}

namespace {

// Where a string of valid JSON text writes a NUL as "\u0000", if anywhere.
std::optional<std::size_t> escaped_nul_offset(std::string_view text) {
  if (text.find("\\u0000") == std::string_view::npos) return std::nullopt;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      in_string = !in_string;
    } else if (in_string && text[i] == '\\') {
      if (text.substr(i + 1, 5) == "u0000") return i;
      ++i;  // the escaped character
    }
  }
  return std::nullopt;
}

// The refusal of a text that reads as JSON but writes a NUL character as an escape.
std::expected<void, std::string> refuse_escaped_nul(std::string_view text) {
  if (const auto at = escaped_nul_offset(text)) {
    return std::unexpected(fmt::format("syntax error: an escaped NUL character at offset {}", *at));
  }
  return {};
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_reply_text(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (!parsed) return parsed;
  if (auto refused = refuse_escaped_nul(text); !refused) return std::unexpected(std::move(refused.error()));
  return parsed;
}

std::expected<void, std::string> read_json_reply_text(std::string_view text, const JsonReplyReader& reader) {
  if (auto read = reader(text); !read) return read;
  return refuse_escaped_nul(text);
}

std::string write_json_compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace fellgrove::api
