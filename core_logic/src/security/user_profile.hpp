#pragma once
// `UserProfile`: the plain JSON kept in a User element's `element_meta_data`, which the store can
// search without the master key: {"actor_kind", "email", and when given "persona_id",
// "pin_reminder" (scrambled), "sponsor_local_user_id"}, compact, members in byte order. Pure
// functions; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "element/element.hpp"

namespace fellgrove {

// The reminder's bytes, each XOR-ed with byte (i mod 29) of `key`, in padded standard Base64.
// The stored text is never turned back into the reminder.
std::string scramble_pin_reminder(std::string_view reminder, std::string_view key);

// The profile text; the reminder is scrambled with the configured pin-reminder key and left
// out when absent or empty; a sponsor or persona is written whenever one is given (even empty).
std::string build_user_profile(std::string_view normalized_email, const std::optional<std::string>& pin_reminder,
                               std::string_view actor_kind, const std::optional<std::string>& sponsor_local_user_id,
                               const std::optional<std::string>& persona_id);

// Whether a profile belongs to an account of the wanted kind (ASCII case ignored), sponsor and
// persona (byte for byte, when wanted). A missing or unreadable profile counts as a "human"
// account without sponsor and persona.
bool user_profile_matches(const std::optional<std::string>& profile, std::string_view actor_kind,
                          const std::optional<std::string>& sponsor_local_user_id,
                          const std::optional<std::string>& persona_id);

// The account's e-mail as its profile holds it; a profile that is not JSON is taken as the
// e-mail itself.
std::optional<std::string> user_profile_email(const Element& user);

}  // namespace fellgrove
