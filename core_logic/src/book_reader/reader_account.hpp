#pragma once
// The built-in reader account: the one local person account under whose session the interface
// works. Its e-mail, PIN and the template that turns the PIN into its password are
// configuration values (`AppConfig`); the password is made at run time and never stored. The
// operations run on the caller's task and take no lock of their own; the bootstrap's steps are
// separate store operations, so two bootstraps must not run at once. Every password buffer is
// wiped when released.

#include "book_reader/first_account_seed.hpp"
#include "config/app_config.hpp"
#include "security/password_key.hpp"
#include "security/security_state.hpp"
#include "storage/element_store_access.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "support/secret.hpp"

namespace fellgrove {

inline constexpr std::string_view kReaderAccountName = "Veyrith Reader";

// The account password for `pin`: the PIN trimmed of white space must be four ASCII digits
// (else Validation "Veyrith PIN must contain four digits"), placed into the template's "{}".
Result<SecretString> reader_pin_password(std::string_view pin, std::string_view password_template);

// Signs the reader account in with `pin` (a person's login: kind "human", no sponsor, no
// persona). An absent account or a wrong PIN gives the login's "Invalid email or password".
Result<LocalSession> reader_sign_in(ElementStoreAccess& store, std::string_view pin,
                                    ProductUserSettingsState& settings, const AppConfig& config);

// Finds the reader account by its e-mail among the people's accounts or creates it (on a
// store without the seed mark and without any person's account, the built-in content is
// written first and the mark set once the account exists), then signs it in with the
// configured PIN. `costs` are the new account's derivation costs (tests pass lower ones).
Result<LocalSession> bootstrap_reader_account(ElementStoreAccess& store, const LocalProductSeed& seed,
                                              ProductUserSettingsState& settings, const AppConfig& config,
                                              const Argon2Costs& costs = kDefaultArgon2Costs);

}  // namespace fellgrove
