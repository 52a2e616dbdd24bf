/*
 * Builds the plain JSON profile of a user and answers questions about a stored one. Building
 * leaves out optional members that were not given, and the readers accept a stored text that is
 * missing or is not JSON. The matcher then falls back to a plain human account, while the e-mail
 * reader takes such a text as the e-mail itself.
 */
#include "security/user_profile.hpp"

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "support/encoding.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

// A missing member never equals `wanted`, not even an empty one.
bool string_member_equals(const nlohmann::json& object, const char* name, std::string_view wanted) {
  if (!object.is_object()) return false;
  const auto it = object.find(name);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
}

}  // namespace

std::string scramble_pin_reminder(std::string_view reminder, std::string_view key) {
  std::string scrambled(reminder);
  // The modulo below needs a key of at least one byte; with an empty key the bytes go into the
  // Base64 unchanged.
  if (!key.empty()) {
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
      scrambled[i] = static_cast<char>(static_cast<unsigned char>(scrambled[i]) ^
                                       static_cast<unsigned char>(key[i % key.size()]));
    }
  }
  return encoding::base64_encode(scrambled, true);
}

std::string build_user_profile(std::string_view normalized_email, const std::optional<std::string>& pin_reminder,
                               std::string_view actor_kind, const std::optional<std::string>& sponsor_local_user_id,
                               const std::optional<std::string>& persona_id) {
  nlohmann::json profile = nlohmann::json::object();
  profile["email"] = std::string(normalized_email);
  profile["actor_kind"] = std::string(actor_kind);
  if (pin_reminder && !pin_reminder->empty()) profile["pin_reminder"] = scramble_pin_reminder(*pin_reminder, kPinReminderKey);
  if (sponsor_local_user_id) profile["sponsor_local_user_id"] = *sponsor_local_user_id;
  if (persona_id) profile["persona_id"] = *persona_id;
  return json::canonical_json(profile);
}

bool user_profile_matches(const std::optional<std::string>& profile, std::string_view actor_kind,
                          const std::optional<std::string>& sponsor_local_user_id,
                          const std::optional<std::string>& persona_id) {
  std::optional<nlohmann::json> parsed;
  if (profile) {
    if (auto value = json::parse_json(*profile)) parsed = std::move(*value);
  }
  // No JSON to compare with, so just the default account can match.
  if (!parsed) return actor_kind == "human" && !sponsor_local_user_id && !persona_id;

  // JSON that is no object, or has no textual "actor_kind", still counts as "human".
  std::string kind = "human";
  if (parsed->is_object()) {
    const auto it = parsed->find("actor_kind");
    if (it != parsed->end() && it->is_string()) kind = it->get<std::string>();
  }
  if (!text::ascii_iequals(kind, actor_kind)) return false;
  // The sponsor and persona are compared only when the caller wants one; passing none also accepts
  // a profile that names one.
  if (sponsor_local_user_id && !string_member_equals(*parsed, "sponsor_local_user_id", *sponsor_local_user_id)) {
    return false;
  }
  if (persona_id && !string_member_equals(*parsed, "persona_id", *persona_id)) return false;
  return true;
}

std::optional<std::string> user_profile_email(const Element& user) {
  if (!user.element_meta_data) return std::nullopt;
  auto parsed = json::parse_json(*user.element_meta_data);
  // Text that does not parse is returned whole. Valid JSON of another shape, such as 123, yields
  // nothing instead.
  if (!parsed) return *user.element_meta_data;
  if (!parsed->is_object()) return std::nullopt;
  const auto it = parsed->find("email");
  if (it == parsed->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace fellgrove
