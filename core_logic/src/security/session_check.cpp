#include "security/session_check.hpp"

#include "element/attribute_envelope.hpp"
#include "security/session_record.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {
CoreError invalid_token() { return CoreError::security(std::string(kInvalidSessionToken)); }
}  // namespace

Result<std::string> validate_stored_session(ElementStoreAccess& store, std::string_view session_token,
                                            timefmt::Instant now) {
  if (text::is_blank(session_token)) return fail(invalid_token());
  auto found = store.find_element_by_topic(kSessionType, session_token);
  if (!found) return fail(found.error());
  if (!*found) return fail(invalid_token());
  const Element& session = **found;
  if (!session.element_owner_id || !session.element_data_blob) return fail(invalid_token());

  const auto& blob = *session.element_data_blob;
  auto parsed = json::parse_json(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
  if (!parsed) return fail(invalid_token());
  const nlohmann::json& attributes = envelope_payload(*parsed);
  if (!attributes.is_object()) return fail(invalid_token());

  const auto expires = attributes.find("expires_at");
  if (expires == attributes.end() || !expires->is_string()) return fail(invalid_token());
  const auto expires_at = timefmt::parse_rfc3339(expires->get_ref<const std::string&>());
  if (!expires_at) return fail(invalid_token());
  if (now >= *expires_at) {
    (void)store.delete_element(session.element_id, kSessionType);
    return fail(CoreError::security(std::string(kSessionExpired)));
  }

  const auto user = attributes.find("user_id");
  const std::string user_id = user != attributes.end() && user->is_string() ? user->get<std::string>() : "";
  if (user_id != *session.element_owner_id) return fail(invalid_token());
  return *session.element_owner_id;
}

Result<std::string> validate_stored_session(ElementStoreAccess& store, std::string_view session_token) {
  return validate_stored_session(store, session_token, timefmt::now());
}

Result<ActiveSession> validate_session_token(ElementStoreAccess& store, SecurityState& security,
                                             std::string_view session_token) {
  auto active = security.current();
  if (!active) return fail(active.error());
  if (active->session_token != session_token) return fail(invalid_token());
  auto user_id = validate_stored_session(store, session_token);
  if (!user_id) return fail(user_id.error());
  if (*user_id != active->user_id) return fail(invalid_token());
  return active;
}

Result<ActiveSession> require_session(ElementStoreAccess& store, SecurityState& security,
                                      std::string_view session_token) {
  return validate_session_token(store, security, session_token);
}

}  // namespace fellgrove
