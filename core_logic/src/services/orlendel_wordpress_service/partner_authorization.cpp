/*
 * Builds the Basic authorization input from a login and password, wiping the joined and encoded
 * intermediate texts once they have been used. The returned value still holds the credentials in
 * readable Base64.
 */
#include "services/orlendel_wordpress_service/partner_authorization.hpp"

#include "support/encoding.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"

namespace fellgrove::wordpress {

// For the login " ann " and the password "pw" the joined text is "ann:pw" and the result "Basic
// YW5uOnB3".
std::string basic_authorization_value(std::string_view login, std::string_view password) {
  const std::string_view trimmed = text::trim(login);
  // Reserved up front so that no reallocation leaves an unwiped copy of the credentials behind.
  std::string joined;
  joined.reserve(trimmed.size() + 1 + password.size());
  joined.append(trimmed).append(":").append(password);
  std::string encoded = encoding::base64_encode(std::string_view(joined));
  secure_wipe(joined.data(), joined.size());
  std::string value;
  // 6 is the length of "Basic " with its space, so the appends below fit without a reallocation.
  value.reserve(6 + encoded.size());
  value.append("Basic ").append(encoded);
  secure_wipe(encoded.data(), encoded.size());
  return value;
}

std::pair<std::string, api::ApiInputValue> partner_authorization_header(std::string_view login,
                                                                        std::string_view password) {
  return {std::string(kAuthorizationInput), api::TextValue{basic_authorization_value(login, password)}};
}

}  // namespace fellgrove::wordpress
