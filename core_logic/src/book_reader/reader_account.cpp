/*
 * Makes the account password from a PIN and the configured template, signs in with it, and at
 * bootstrap first creates the account if its e-mail is not found. Creation goes through
 * `create_account_on_seeded_store`, whose lock covers a second look for the account. Both
 * bootstrap paths end in `reader_sign_in`, so the session comes from an ordinary password login
 * even right after the creation.
 */
#include "book_reader/reader_account.hpp"

#include <algorithm>
#include <string>

#include "security/local_accounts.hpp"
#include "security/local_login.hpp"
#include "support/text.hpp"

namespace fellgrove {

Result<SecretString> reader_pin_password(std::string_view pin, std::string_view password_template) {
  const auto pin_digits = reader_pin_digits(pin);
  if (!pin_digits) return fail(CoreError::validation(std::string(kReaderPinRefused)));
  const std::string_view digits = *pin_digits;
  // Only the first "{}" is filled: "a-{}-b-{}" with 2468 gives "a-2468-b-{}".
  const auto hole = password_template.find("{}");
  if (hole == std::string_view::npos) {
    return fail(CoreError::internal("The reader password template has no place for the PIN"));
  }
  std::string joined;
  // The exact final length, as two braces go and four digits come: "prefix-{}-suffix" grows from
  // 16 to 18. Without it, an append could move the string and leave part of the password in freed
  // memory.
  joined.reserve(password_template.size() + 2);
  joined.append(password_template.substr(0, hole)).append(digits).append(password_template.substr(hole + 2));
  SecretString password(joined);
  // The SecretString was built from `joined` without emptying it, so the plain copy has to be
  // wiped here.
  secure_wipe(joined.data(), joined.size());
  return password;
}

Result<LocalSession> reader_sign_in(ElementStoreAccess& store, std::string_view pin,
                                    ProductUserSettingsState& settings, const AppConfig& config) {
  auto password = reader_pin_password(pin, config.reader_password_template);
  // A malformed PIN ends here, before the store is asked anything.
  if (!password) return fail(std::move(password.error()));
  return authenticate_local_user(store, config.reader_account_email, password->view(), settings, kHumanActorKind,
                                 std::nullopt, std::nullopt);
}

namespace {
// Byte for byte: the account keeps its e-mail as the configuration writes it.
Result<bool> reader_account_exists(ElementStoreAccess& store, const AppConfig& config) {
  auto emails = list_human_user_emails(store);
  // A failed listing is passed on as an error; read as "absent" it would start a creation.
  if (!emails) return fail(std::move(emails.error()));
  return std::find(emails->begin(), emails->end(), config.reader_account_email) != emails->end();
}
}  // namespace

Result<LocalSession> bootstrap_reader_account(ElementStoreAccess& store, const LocalProductSeed& seed,
                                              ProductUserSettingsState& settings, const AppConfig& config,
                                              const Argon2Costs& costs) {
  // Looked for without the lock, so a start that finds the account neither waits for the lock nor
  // touches the seed.
  auto present = reader_account_exists(store, config);
  if (!present) return fail(std::move(present.error()));
  if (!*present) {
    // Looked for again under the creation lock: a bootstrap that ran meanwhile may have made it.
    auto create = [&]() -> Status {
      auto made_meanwhile = reader_account_exists(store, config);
      if (!made_meanwhile) return fail(std::move(made_meanwhile.error()));
      // Success, not an error: the bootstrap that came second goes on to sign in to the account
      // made by the first.
      if (*made_meanwhile) return {};
      auto password = reader_pin_password(config.reader_account_pin, config.reader_password_template);
      if (!password) return fail(std::move(password.error()));
      // The request is built from a view of `password`, which is declared before it and so
      // outlives it.
      const LocalAccountRequest request{std::string(kReaderAccountName),
                                        config.reader_account_email,
                                        "",
                                        password->view(),
                                        std::nullopt,
                                        std::string(kHumanActorKind),
                                        std::nullopt,
                                        std::nullopt};
      auto created = create_local_account(store, request, settings.definitions, costs);
      if (!created) return fail(std::move(created.error()));
      return {};
    };
    // Every failure on the way is answered unchanged.
    if (auto created = create_account_on_seeded_store(store, seed, create); !created) {
      return fail(std::move(created.error().error));
    }
  }
  // The same PIN and template as in the creation give the same password. An account found above is
  // not updated, so if its password came from another PIN or template, the login's error is the
  // answer.
  return reader_sign_in(store, config.reader_account_pin, settings, config);
}

}  // namespace fellgrove
