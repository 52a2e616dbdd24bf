/*
 * Builds the stored session from a single creation instant, so that expires_at is exactly
 * kSessionLifetime after created_at. The user id is written twice, as the element's owner and as
 * an attribute, because the session check refuses a session in which the two differ.
 */
#include "security/session_record.hpp"

#include <nlohmann/json.hpp>

#include "element/attribute_envelope.hpp"

namespace fellgrove {

std::string session_time_text(timefmt::Instant instant) { return timefmt::format_rfc3339_utc_shortest(instant); }

Element build_session_element(std::string element_id, std::string_view session_token, std::string_view user_id,
                              timefmt::Instant created_at) {
  nlohmann::json attributes = nlohmann::json::object();
  attributes["user_id"] = std::string(user_id);
  attributes["created_at"] = session_time_text(created_at);
  attributes["expires_at"] = session_time_text(created_at + kSessionLifetime);
  Element session = new_element(std::move(element_id), std::string(kSessionType), std::nullopt, std::move(attributes));
  session.element_topic = std::string(session_token);
  session.element_owner_id = std::string(user_id);
  return session;
}

}  // namespace fellgrove
