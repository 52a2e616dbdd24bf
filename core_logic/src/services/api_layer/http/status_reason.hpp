#pragma once
// The standard reason phrase of an HTTP status code as the IANA status code registry names it
// ("Not Found" for 404), or none for an unassigned or unused code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fellgrove::http {

std::optional<std::string_view> status_reason(std::uint16_t status);

// "404 Not Found", or "599 <unknown status code>" for a code without a phrase.
std::string status_line_text(std::uint16_t status);

}  // namespace fellgrove::http
