#pragma once
// The saved partner sign-in of a local user: the `CloudCredential` under "wordpress-member",
// its e-mail field holding the login trimmed, its password field the password exactly as typed.
// Saving checks both first (nothing is stored when a check fails, and an earlier credential
// stays); saving again replaces it. No lock of its own: the store serialises its writes.

#include <cstdint>
#include <span>
#include <string_view>

#include "storage/element_store_access.hpp"
#include "support/core_error.hpp"

namespace fellgrove::wordpress {

Status save_member_credentials(ElementStoreAccess& store, std::string_view user_id,
                               std::span<const std::uint8_t> master_key, std::string_view login,
                               std::string_view password);

}  // namespace fellgrove::wordpress
