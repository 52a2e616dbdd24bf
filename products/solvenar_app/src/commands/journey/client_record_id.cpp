/*
 * Supplies the id for a record a member writes: a given id is passed on unchanged or refused, and
 * only an absent one is replaced by a random id, so an empty string is an error.
 */
#include "commands/journey/client_record_id.hpp"

#include <cstddef>
#include <string_view>

#include "support/random.hpp"

namespace solvenar {
namespace {

// 8-4-4-4-12 lower-case hexadecimal digits, version 4, RFC 4122 variant.
bool is_uuid_v4(std::string_view text) {
  // Checked first, as the reads at 14 and 19 below rely on this length.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

}  // namespace

fellgrove::Result<std::string> client_record_id(const std::optional<std::string>& given) {
  if (!given) return fellgrove::random::new_uuid_v4();
  if (!is_uuid_v4(*given)) {
    return fellgrove::fail(fellgrove::CoreError::validation("clientId must be a version-4 UUID in lower-case form"));
  }
  return *given;
}

}  // namespace solvenar
