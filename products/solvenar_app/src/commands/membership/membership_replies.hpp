#pragma once
// The JSON replies of the membership commands, every member always written, in declared order:
// the membership view {"authenticated","siteUrl","user","isAdmin","accessLevel","source",
// "message"}, its user {"id","displayName","email","roles","avatarUrl"}, and the saved sign-in
// {"login","access"}. Pure functions.

#include <string_view>

#include <nlohmann/json.hpp>

#include "services/orlendel_wordpress_service/membership_view.hpp"

namespace solvenar {

nlohmann::ordered_json member_user_json(const fellgrove::wordpress::WordpressMemberUserView& user);
nlohmann::ordered_json membership_json(const fellgrove::wordpress::WordpressMembershipView& view);
nlohmann::ordered_json saved_member_json(std::string_view login, const fellgrove::wordpress::WordpressMembershipView& access);

}  // namespace solvenar
