#pragma once
// Checks on what goes into a request head: header names (RFC 9110 tokens), header values (no
// CR, LF or other control character; tab allowed) and media types ("type/subtype" with optional
// parameters). Pure functions; safe from any thread.

#include <string>
#include <string_view>

#include "support/core_error.hpp"

namespace fellgrove::http {

bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// Nothing, or a Validation error naming the fault (never quoting the value, which may be secret).
Status check_header(std::string_view name, std::string_view value);

// "type/subtype" of RFC 9110 tokens, optionally followed by "; name=value" parameters (value a
// token or a quoted string). Nothing, or a Validation error with the reason.
Status check_media_type(std::string_view media_type);

bool iequals(std::string_view a, std::string_view b);  // ASCII letter case ignored

}  // namespace fellgrove::http
