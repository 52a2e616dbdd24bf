#pragma once
// The replies of the membership commands: the member's view written by its record form
// (services/orlendel_wordpress_service/membership_view_records.hpp, through `record_reply`),
// {"authenticated","siteUrl","user","isAdmin","accessLevel","source","message"} with its user
// {"id","displayName","email","roles","avatarUrl"}, and the saved sign-in {"login","access"}.

#include <array>
#include <string>
#include <string_view>

#include "commands/reply_records.hpp"
#include "services/orlendel_wordpress_service/membership_view_records.hpp"

namespace solvenar {

// A sign-in whose credentials were saved: the login as saved and the member's view.
struct SavedMemberReply {
  std::string login;
  fellgrove::wordpress::WordpressMembershipView access;
};

template <>
struct RecordSchema<SavedMemberReply> : fellgrove::records::WrittenOnly {
  using R = SavedMemberReply;
  static constexpr std::string_view name = "SavedMemberReply";
  static constexpr std::array fields{
      fellgrove::records::written<&R::login>("login"),
      fellgrove::records::written<&R::access>("access"),
  };
};

}  // namespace solvenar
