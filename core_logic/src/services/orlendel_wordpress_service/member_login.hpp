#pragma once
// Signing a member in to the partner site: the typed (or saved) login and password are checked,
// sent to the member login route (which takes them in its JSON body, without the authorization
// input) through the partner executor, and the reply is read into the membership view. Every
// failure after the two checks becomes one Security error starting "Orlendel member login
// failed". Nothing is stored. Runs on the calling task; holds no lock.

#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "services/api_layer/calls/api_input_value.hpp"
#include "services/orlendel_wordpress_service/membership_view.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "support/secret.hpp"

namespace fellgrove::wordpress {

inline constexpr std::string_view kMemberLoginEndpoint = "wordpress/orlendel-member";
inline constexpr std::string_view kLoginRequired = "WordPress email or username is required";
inline constexpr std::string_view kPasswordRequired = "WordPress password is required";

// The two checks every sign-in and save makes before anything leaves the program: a login that
// is not blank, and a password that is not blank (tested on a trimmed copy only).
Status check_member_credentials(std::string_view login, std::string_view password);

// The inputs of a call that carries the sign-in itself: "login", trimmed, and "password", as typed,
// after the two checks (nothing is added when one fails).
Status add_member_sign_in_inputs(api::ApiInputValues& inputs, std::string_view login, std::string_view password);

// The reply's JSON body, or Validation "Orlendel {label} response was not JSON".
Result<nlohmann::json> partner_json_body(api::ApiCallOutcome outcome, std::string_view label);

asio::awaitable<Result<WordpressMembershipView>> authenticate_member(PartnerClient client,
                                                                     api::ApiCallContext context,
                                                                     std::string login, SecretString password);

}  // namespace fellgrove::wordpress
