#pragma once
// Signing a local user in: the password unwraps the master key kept in the User element's key
// material, the account's missing default settings are created, and an eight-hour `Session`
// element is written. Authentication failures never tell which part was wrong, and an unknown
// e-mail still costs one full derivation. The login does not touch `SecurityState`; its caller
// installs the answer once every step has succeeded. No state and no lock of its own, except
// that creating a user's missing settings holds that user's settings lock.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/security_state.hpp"
#include "storage/element_store_access.hpp"
#include "services/settings_service/product_user_settings_state.hpp"

namespace fellgrove {

inline constexpr std::string_view kInvalidCredentials = "Invalid email or password";

Result<LocalSession> authenticate_local_user(ElementStoreAccess& store, std::string_view email,
                                             std::string_view password, ProductUserSettingsState& settings,
                                             std::string_view actor_kind,
                                             const std::optional<std::string>& sponsor_local_user_id,
                                             const std::optional<std::string>& persona_id);

// authenticate_local_user for a person: kind "human", neither sponsor nor persona.
Result<LocalSession> login_human_user(ElementStoreAccess& store, std::string_view email, std::string_view password,
                                      ProductUserSettingsState& settings);

// Creates, from the merged catalogue, every setting the user lacks, and when any was created
// rewrites the settings tree. Failures skip a setting (a failed listing skips the whole step);
// nothing here fails the login.
void ensure_default_user_settings(ElementStoreAccess& store, std::string_view user_id,
                                  std::span<const std::uint8_t> master_key, ProductUserSettingsState& settings);

// The e-mails of the people's accounts (kind "human", no sponsor, no persona), in store order,
// as their profiles hold them.
Result<std::vector<std::string>> list_human_user_emails(ElementStoreAccess& store);

// Deletes the Session element of `session_token`: Security "Session not found" when none.
// Neither checks the owner nor touches `SecurityState`.
Status logout_session(ElementStoreAccess& store, std::string_view session_token);

}  // namespace fellgrove
