#pragma once
// The partner member as the interface sees it, and the lenient reader that builds it from the
// member login (or avatar) reply. For each field a list of alias keys is tried, because the
// partner plug-in and WordPress name the same fact in several ways; the reader never fails, a
// reply without the expected members gives a view of defaults. Plain values; pure functions.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fellgrove::wordpress {

inline constexpr std::string_view kMemberLoginSource = "orl-app-member-endpoint";
inline constexpr std::string_view kAvatarSource = "orl-avatar-endpoint";
inline constexpr std::string_view kDefaultMembershipMessage =
    "WordPress member access verified through the Orlendel member endpoint.";

struct WordpressMemberUserView {
  std::int64_t id = 0;
  std::string display_name;
  std::string email;
  std::vector<std::string> roles;  // trimmed, none empty
  std::string avatar_url;

  friend bool operator==(const WordpressMemberUserView&, const WordpressMemberUserView&) = default;
};

struct WordpressMembershipView {
  bool authenticated = true;
  std::string site_url;  // the partner site's base address, no trailing slash
  WordpressMemberUserView user;
  bool is_admin = false;
  std::string access_level;  // "admin" or "workbook-student"
  std::string source;        // which route produced the view
  std::string message;

  friend bool operator==(const WordpressMembershipView&, const WordpressMembershipView&) = default;
};

WordpressMembershipView parse_member_login_reply(nlohmann::json reply, std::string_view source,
                                                 std::string_view site_url);

}  // namespace fellgrove::wordpress
