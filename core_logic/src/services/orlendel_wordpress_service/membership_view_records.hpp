#pragma once
// The JSON form in which the membership commands reply with a member's view, declared once on
// the engine's record codec (support/record_codec.hpp): every key always written, in the
// declared order of the rows below, the user as a nested object. Only written, never read back
// (the partner's replies are read by the lenient reader of membership_view.hpp).

#include <array>
#include <string_view>
#include <type_traits>

#include "services/orlendel_wordpress_service/membership_view.hpp"
#include "support/record_codec.hpp"

namespace fellgrove::wordpress {

template <class R>
struct RecordSchema;  // specialised once per view type

// How the codec finds a view's schema.
template <class R>
RecordSchema<R> record_schema(std::type_identity<R>);

template <>
struct RecordSchema<WordpressMemberUserView> : records::WrittenOnly {
  using R = WordpressMemberUserView;
  static constexpr std::string_view name = "WordpressMemberUserView";
  static constexpr std::array fields{
      records::written<&R::id>("id"),
      records::written<&R::display_name>("displayName"),
      records::written<&R::email>("email"),
      records::written<&R::roles>("roles"),
      records::written<&R::avatar_url>("avatarUrl"),
  };
};

template <>
struct RecordSchema<WordpressMembershipView> : records::WrittenOnly {
  using R = WordpressMembershipView;
  static constexpr std::string_view name = "WordpressMembershipView";
  static constexpr std::array fields{
      records::written<&R::authenticated>("authenticated"),
      records::written<&R::site_url>("siteUrl"),
      records::written<&R::user>("user"),
      records::written<&R::is_admin>("isAdmin"),
      records::written<&R::access_level>("accessLevel"),
      records::written<&R::source>("source"),
      records::written<&R::message>("message"),
  };
};

}  // namespace fellgrove::wordpress
