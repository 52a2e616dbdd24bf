#pragma once
// The checks of the two links that leave the program from the Seralune pages: a meeting link
// must be https on the meeting host or one of its subdomains, with a path; any other link must
// be http or https, and a bare domain name ("www.x" or any text with a dot and no "://") is
// completed to https first. Both give the URL parser's serialised form, which is what opens.
// Pure functions.

#include <string>
#include <string_view>

#include "support/core_error.hpp"

namespace solvenar {

// The checked link, or a Validation error ("The Zoom meeting link is invalid: {}" or
// "Seralune meetings require an HTTPS {host} link").
fellgrove::Result<std::string> validate_zoom_meeting_link(std::string_view link, std::string_view meeting_host);

// The checked link, or the plain refusal text ("The journey link is invalid: {}" or "Only HTTP
// and HTTPS journey links can be opened").
std::expected<std::string, std::string> validate_external_link(std::string_view link);

// The URL parser's description of why a text is no absolute URL ("relative URL without a base",
// "empty host", "invalid port number" ...), from its failure.
std::string url_failure_description(const fellgrove::CoreError& failure);

}  // namespace solvenar
