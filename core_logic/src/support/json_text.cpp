#include "support/json_text.hpp"

#include <fmt/format.h>

namespace fellgrove::json {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

// The deepest nesting of arrays and objects, counted outside strings; stops early once the
// limit is passed so a hostile text costs one pass at most.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string without_exception_prefix(std::string_view what) {
  // nlohmann's texts read "[json.exception.parse_error.101] parse error at line 1, column 2: ...".
  if (what.starts_with("[json.exception.")) {
    auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return std::string(what);
}

}  // namespace

std::string canonical_json(const nlohmann::json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string record_json(const nlohmann::ordered_json& value) { return value.dump(-1, ' ', false, kReplace); }

std::string nul_byte_error(std::size_t at) { return fmt::format("syntax error: a NUL byte at offset {}", at); }

std::expected<nlohmann::json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
  // nlohmann's reader takes a NUL byte for the end of the input and would accept the text before
  // it; JSON allows none anywhere (inside a string it must be escaped).
  if (const auto at = text.find('\0'); at != std::string_view::npos) return std::unexpected(nul_byte_error(at));
  if (nesting_depth(text, max_depth) > max_depth) {
    return std::unexpected(fmt::format("nesting deeper than {} levels", max_depth));
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(without_exception_prefix(e.what()));
  }
}

}  // namespace fellgrove::json
