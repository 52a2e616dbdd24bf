#pragma once
// Local user accounts. An account is one `User` element: its attribute object sealed under a
// fresh 32-byte master key, that key wrapped under an Argon2id key derived from the password
// (`UserKeyMaterial`, in `element_key`), and its plain `UserProfile` in `element_meta_data`.
// Creating one also writes its default settings and its settings tree. The operations keep no
// state and take no lock of their own; the e-mail check and the insert are separate store
// operations. The master key and the derived key live only in memory and are wiped.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "security/password_key.hpp"
#include "storage/element_store_access.hpp"
#include "services/settings_service/user_setting_definition.hpp"

namespace fellgrove {

inline constexpr std::string_view kHumanActorKind = "human";

struct LocalAccountRequest {
  std::string name;
  std::string email;
  std::string phone;
  std::string_view password;  // borrowed, used exactly as given; the caller wipes its copy
  std::optional<std::string> pin_reminder;
  std::string actor_kind{kHumanActorKind};
  std::optional<std::string> sponsor_local_user_id;
  std::optional<std::string> persona_id;
};

// The e-mail as accounts are keyed: trimmed of Unicode white space, then Unicode lower-cased.
std::string normalize_account_email(std::string_view email);

// Creates the account and answers its user id. `costs` are those written into the key material;
// the product always uses the defaults (tests pass lower ones).
Result<std::string> create_local_account(ElementStoreAccess& store, const LocalAccountRequest& request,
                                         std::span<const UserSettingDefinition> product_definitions,
                                         const Argon2Costs& costs = kDefaultArgon2Costs);

// create_local_account for a person (no sponsor, no persona); answers "User created successfully".
Result<std::string> create_human_user(ElementStoreAccess& store, std::string name, std::string email,
                                      std::string phone, std::string_view password,
                                      std::optional<std::string> pin_reminder,
                                      std::span<const UserSettingDefinition> product_definitions);

// Whether any User's profile is that of a person (kind "human", no sponsor, no persona).
Result<bool> has_human_user(ElementStoreAccess& store);

}  // namespace fellgrove
