/*
 * Measures bracket depth in one flat pass and lets only text within the limit reach nlohmann's
 * parser, so that both refusals, too deep and malformed, come back as strings.
 */
#include "support/bounded_json.hpp"


#include <fmt/format.h>

namespace fellgrove {

std::string json_nesting_error(std::size_t byte_offset) {
  return fmt::format("JSON nested deeper than {} arrays and objects at byte {}", kJsonNestingLimit,
                     byte_offset);
}

NestingScan scan_json_nesting(std::string_view text, std::size_t limit) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  std::size_t depth = 0;
  for (const char* p = begin; p < end; ++p) {
    switch (*p) {
      case '"':
        // Skip the string: only a quote or a backslash can matter inside it.
        for (++p; p < end; ++p) {
          if (*p == '\\') {
            // The character after a backslash is stepped over, so an escaped quote does not end
            // the string.
            ++p;
          } else if (*p == '"') {
            break;
          }
        }
        break;
      case '[':
      case '{':
        // With limit 2, the third bracket of "[[[" makes the depth 3, and its offset 2 is
        // returned.
        if (++depth > limit) return {false, static_cast<std::size_t>(p - begin)};
        break;
      case ']':
      case '}':
        // Without the guard, stray closers as in "]][" would wrap the unsigned depth, and the next
        // opener would look too deep.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return {true, 0};
}

std::expected<nlohmann::json, std::string> parse_bounded_json(std::string_view text) {
  const NestingScan scan = scan_json_nesting(text, kJsonNestingLimit);
  if (!scan.within_limit) return std::unexpected(json_nesting_error(scan.offset));
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace fellgrove
