/*
 * Builds the membership replies as JSON, each function nesting the one before it: the user goes
 * into the member's view, and the view into the saved sign-in. The objects are ordered, so keys
 * appear in the order they are assigned, and moving an assignment changes the reply's text.
 */
#include "commands/membership/membership_replies.hpp"

namespace solvenar {

nlohmann::ordered_json member_user_json(const fellgrove::wordpress::WordpressMemberUserView& user) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = user.id;
  out["displayName"] = user.display_name;
  out["email"] = user.email;
  out["roles"] = user.roles;
  out["avatarUrl"] = user.avatar_url;
  return out;
}

nlohmann::ordered_json membership_json(const fellgrove::wordpress::WordpressMembershipView& view) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["authenticated"] = view.authenticated;
  out["siteUrl"] = view.site_url;
  out["user"] = member_user_json(view.user);
  out["isAdmin"] = view.is_admin;
  out["accessLevel"] = view.access_level;
  out["source"] = view.source;
  out["message"] = view.message;
  return out;
}

// The login is written as given, without trimming, so the caller passes it in its saved form.
nlohmann::ordered_json saved_member_json(std::string_view login, const fellgrove::wordpress::WordpressMembershipView& access) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["login"] = login;
  out["access"] = membership_json(access);
  return out;
}

}  // namespace solvenar
