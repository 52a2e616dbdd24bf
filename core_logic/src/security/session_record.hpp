#pragma once
// The `Session` element that a login writes and the session check reads: id a fresh UUID,
// topic the session token, owner the user, blob the plain (unsealed) attribute envelope of
// {"created_at","expires_at","user_id"}, times in RFC 3339 UTC with "+00:00" and the fewest
// fraction digits (0, 3, 6 or 9) that show the instant exactly. Pure; safe from any thread.

#include <chrono>
#include <string>
#include <string_view>

#include "element/element.hpp"
#include "support/time.hpp"

namespace fellgrove {

inline constexpr std::string_view kSessionType = "Session";
inline constexpr std::chrono::seconds kSessionLifetime{8 * 60 * 60};

std::string session_time_text(timefmt::Instant instant);

Element build_session_element(std::string element_id, std::string_view session_token, std::string_view user_id,
                              timefmt::Instant created_at);

}  // namespace fellgrove
