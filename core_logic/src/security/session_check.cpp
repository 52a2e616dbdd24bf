/*
 * Decides whether a session token may be used, from two sources that must agree.
 * validate_session_token first compares the token with the active session in memory, which costs
 * no store access, and then has validate_stored_session look up the stored element and check its
 * owner, expiry and user id. Last it compares the stored owner with the active user. The session
 * it answers is the copy taken at the start, so a replacement made meanwhile does not show in it.
 */
#include "security/session_check.hpp"

#include <array>

#include "element/payload_members.hpp"
#include "security/session_record.hpp"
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

  // Read from the envelope's text as a parse of it reads: the check runs before every protected
  // command, and needs two members.
  const auto& blob = *session.element_data_blob;
  // The order matters: the structured binding below takes the first entry as the expiry and the
  // second as the user.
  constexpr std::string_view kMembers[] = {"expires_at", "user_id"};
  std::array<PayloadMember, 2> members;
  if (!read_payload_members(std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()), kMembers,
                            members)) {
    return fail(invalid_token());
  }
  const auto& [expires, user] = members;
  if (expires.kind != PayloadMember::Kind::Text) return fail(invalid_token());
  const auto expires_at = timefmt::parse_rfc3339(expires.text);
  if (!expires_at) return fail(invalid_token());
  // The delete's result is dropped, so the caller hears of the expiry even when the element could
  // not be removed. Once it is gone, the same token is answered as invalid instead.
  if (now >= *expires_at) {
    (void)store.delete_element(session.element_id, kSessionType);
    return fail(CoreError::security(std::string(kSessionExpired)));
  }

  // A user_id that is not text reads as empty, and so matches only an empty owner.
  const std::string_view user_id = user.kind == PayloadMember::Kind::Text ? std::string_view(user.text) : "";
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
