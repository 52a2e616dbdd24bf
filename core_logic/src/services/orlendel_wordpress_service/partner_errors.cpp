#include "services/orlendel_wordpress_service/partner_errors.hpp"

#include <fmt/format.h>

namespace fellgrove::wordpress {

bool is_transient_partner_error(std::string_view text) {
  for (std::string_view marker : {"API request failed", "Failed to read response body", "HTTP 408", "HTTP 425",
                                  "HTTP 429"}) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  // "HTTP 5" followed by two digits: every server-side status from 500 to 599.
  for (std::size_t at = text.find("HTTP 5"); at != std::string_view::npos; at = text.find("HTTP 5", at + 1)) {
    auto is_digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    if (is_digit(at + 6) && is_digit(at + 7)) return true;
  }
  return false;
}

bool never_reached_partner(std::string_view text) {
  // libcurl's texts for a connection that was refused, not found or not set up in time; its time
  // limit during the transfer reads "Operation timed out".
  for (std::string_view marker : {"Failed to connect to ", "Could not resolve host", "Couldn't resolve host",
                                  "Connection refused", "Connection timed out after "}) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

CoreError map_partner_route_error(CoreError error, std::string_view partner_domain) {
  const std::string text = fmt_core_error(error);
  if (text.find("HTTP 404") == std::string::npos || text.find("rest_no_route") == std::string::npos) return error;
  return CoreError::internal(fmt::format(
      "Seralune community services require the {} WordPress storage update (version 1.7.0)", partner_domain));
}

}  // namespace fellgrove::wordpress
