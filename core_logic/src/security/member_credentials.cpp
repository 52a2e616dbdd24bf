/*
 * Checks a member's login and password and, if they pass, saves them as a cloud credential under
 * the partner provider, with the master key passed along.
 */
#include "security/member_credentials.hpp"

#include "security/cloud_credentials.hpp"
#include "services/orlendel_wordpress_service/member_login.hpp"
#include "support/text.hpp"

namespace fellgrove::wordpress {

Status save_member_credentials(ElementStoreAccess& store, std::string_view user_id,
                               std::span<const std::uint8_t> master_key, std::string_view login,
                               std::string_view password) {
  // The check's own error is returned unchanged, before the store is touched.
  if (auto checked = check_member_credentials(login, password); !checked) return checked;
  return save_cloud_credentials(store, user_id, master_key, kPartnerCredentialProvider, text::trim(login), password);
}

}  // namespace fellgrove::wordpress
