/*
 * Builds a membership view from a reply of any JSON shape. parse_member_login_reply first chooses
 * the identity, the "user" member or else the whole reply, and small readers then take the id,
 * names, roles and avatar from it, each giving an empty or zero value when nothing fits. Roles are
 * looked for at the top level first, and the flags and message only there. The roles must be
 * settled before is_admin_of runs, because it falls back on them.
 */
#include "services/orlendel_wordpress_service/membership_view.hpp"

#include <charconv>
#include <optional>

#include "services/orlendel_wordpress_service/reply_fields.hpp"
#include "support/json_integer.hpp"
#include "support/text.hpp"

namespace fellgrove::wordpress {
namespace {

// A JSON integer in the signed 64-bit range, or a text of an optional sign and decimal digits
// only that fits it.
std::optional<std::int64_t> member_id_value(const nlohmann::json& value) {
  if (value.is_number()) return json_integer<std::int64_t>(value);
  if (!value.is_string()) return std::nullopt;
  std::string_view text = value.get_ref<const std::string&>();
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Catches an empty text and a lone sign, so text.front() below has a character to read.
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    // Without this check "+-5" would pass: its "+" is removed and from_chars would read the
    // remaining "-5".
    if (c < '0' || c > '9') return std::nullopt;
  }
  // from_chars reads a leading "-" but not a "+".
  std::string_view parse_from = text.front() == '+' ? digits : text;
  std::int64_t out = 0;
  auto [end, error] = std::from_chars(parse_from.data(), parse_from.data() + parse_from.size(), out);
  // A number outside the 64-bit range, such as "99999999999999999999", sets the error and gives no
  // id.
  if (error != std::errc() || end != parse_from.data() + parse_from.size()) return std::nullopt;
  return out;
}

// A key whose value is unusable does not end the search: {"id":"4a2","ID":"-3"} gives -3. The
// result 0 means that no key held a usable id.
std::int64_t member_id(const nlohmann::json& identity) {
  if (!identity.is_object()) return 0;
  for (std::string_view key : {"id", "ID", "userId", "user_id"}) {
    auto found = identity.find(key);
    if (found == identity.end()) continue;
    if (auto id = member_id_value(*found)) return *id;
  }
  return 0;
}

// Items that are not texts, or are blank, are skipped one by one: [" Administrator ",5,""] gives
// just "Administrator". Letter case is kept.
std::vector<std::string> roles_of(const nlohmann::json& holder) {
  std::vector<std::string> roles;
  if (!holder.is_object()) return roles;
  auto found = holder.find("roles");
  if (found == holder.end() || !found->is_array()) return roles;
  for (const auto& item : *found) {
    if (!item.is_string()) continue;
    std::string_view role = text::trim(item.get_ref<const std::string&>());
    if (!role.empty()) roles.emplace_back(role);
  }
  return roles;
}

// A direct address wins over the "avatar_urls" table, whose sizes are tried from the largest down.
std::string avatar_of(const nlohmann::json& identity) {
  if (auto direct = json_string_field(identity, {"avatarUrl", "avatar_url", "avatar"})) return *direct;
  if (!identity.is_object()) return {};
  auto sizes = identity.find("avatar_urls");
  if (sizes == identity.end()) return {};
  if (auto sized = json_string_field(*sizes, {"96", "48", "24"})) return *sized;
  return {};
}

// A boolean flag is final, so false overrides an "administrator" role. "is_admin" is consulted
// only when "isAdmin" is absent; a flag of another type leaves the decision to the roles, compared
// without regard to letter case.
bool is_admin_of(const nlohmann::json& reply, const std::vector<std::string>& roles) {
  if (reply.is_object()) {
    auto flag = reply.find("isAdmin");
    if (flag == reply.end()) flag = reply.find("is_admin");
    if (flag != reply.end() && flag->is_boolean()) return flag->get<bool>();
  }
  for (const auto& role : roles) {
    if (text::ascii_iequals(role, "admin") || text::ascii_iequals(role, "administrator")) return true;
  }
  return false;
}

}  // namespace

WordpressMembershipView parse_member_login_reply(nlohmann::json reply, std::string_view source,
                                                 std::string_view site_url) {
  const bool has_user = reply.is_object() && reply.contains("user");
  // A reference into reply, so reply must not be moved from or changed while the fields are read.
  const nlohmann::json& identity = has_user ? reply.at("user") : reply;

  WordpressMembershipView view;
  view.user.id = member_id(identity);
  view.user.display_name =
      json_string_field(identity, {"displayName", "display_name", "name", "username", "user_login"}).value_or("");
  view.user.email = json_string_field(identity, {"email", "user_email"}).value_or("");
  view.user.roles = roles_of(reply);
  // Also taken when the top-level list exists but holds no usable role. Without a "user" member
  // this reads the same object again and stays empty.
  if (view.user.roles.empty()) view.user.roles = roles_of(identity);
  view.user.avatar_url = avatar_of(identity);

  view.is_admin = is_admin_of(reply, view.user.roles);
  view.access_level = view.is_admin ? "admin" : "workbook-student";
  if (reply.is_object()) {
    auto flag = reply.find("authenticated");
    if (flag != reply.end() && flag->is_boolean()) view.authenticated = flag->get<bool>();
  }
  view.site_url = std::string(site_url);
  view.source = std::string(source);
  view.message = json_string_field(reply, {"message"}).value_or(std::string(kDefaultMembershipMessage));
  return view;
}

}  // namespace fellgrove::wordpress
