#pragma once
// Saved sign-ins for outside providers: one `CloudCredential` element per user and provider key
// (topic = the trimmed key, compared byte for byte), its {"email","password"} envelope sealed
// under the user's master key, so it can be read only while that user is signed in. The caller
// takes the user id and master key from its `ActiveSession`. No lock of its own: the lookup
// and the following write are separate store operations.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/element_store_access.hpp"
#include "support/secret.hpp"

namespace fellgrove {

inline constexpr std::string_view kPartnerCredentialProvider = "wordpress-member";

struct SavedCredential {
  std::string email;
  SecretString password;
};

// None when nothing is saved for the key, or when the saved e-mail or password is empty.
Result<std::optional<SavedCredential>> get_cloud_credentials(ElementStoreAccess& store, std::string_view user_id,
                                                            std::span<const std::uint8_t> master_key,
                                                            std::string_view provider);

// Inserts the key's credential, or replaces the content of the existing one (same id, new
// revision, new nonce). Both texts are stored exactly as given.
Status save_cloud_credentials(ElementStoreAccess& store, std::string_view user_id,
                              std::span<const std::uint8_t> master_key, std::string_view provider,
                              std::string_view email, std::string_view password);

// Deletes the key's credential; success when there is none.
Status delete_cloud_credentials(ElementStoreAccess& store, std::string_view user_id, std::string_view provider);

}  // namespace fellgrove
