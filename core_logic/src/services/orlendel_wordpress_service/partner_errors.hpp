#pragma once
// How partner failures are classified by their display text: which ones are worth the one
// automatic retry (the API layer's texts for a request that was not sent or whose body was not
// read, and the statuses 408, 425, 429 and 500 to 599), and the readable message that replaces
// WordPress's "rest_no_route" answer of a site that lacks the community routes. Texts, not
// types, decide: an error nests its inner errors' texts. Pure; safe from any thread.

#include <string_view>

#include "support/core_error.hpp"

namespace fellgrove::wordpress {

bool is_transient_partner_error(std::string_view display_text);

// Whether the failure's text shows that the request never left: the connection to the site could
// not be made (refused, the name not found, not set up within the time limit). After any other
// failure the site may have taken the request, though no answer came back.
bool never_reached_partner(std::string_view display_text);

// The fixed Internal error naming the site's domain when the text holds both "HTTP 404" and
// "rest_no_route"; otherwise the error unchanged.
CoreError map_partner_route_error(CoreError error, std::string_view partner_domain);

}  // namespace fellgrove::wordpress
