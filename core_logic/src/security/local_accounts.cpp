/*
 * Creates local accounts and tells whether a human one exists. Creation validates the request,
 * seals the user's attributes under a new random master key, wraps that key under one derived from
 * the password, and inserts the User element. The default settings follow, sealed under the same
 * master key, and then the settings tree, which is seeded from just those definitions whose
 * elements were stored. Each step returns its error at once and undoes nothing that was written
 * before it.
 */
#include "security/local_accounts.hpp"

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "element/attribute_envelope.hpp"
#include "storage/master_key_cipher.hpp"
#include "storage/protected_payload.hpp"
#include "security/user_key_material.hpp"
#include "security/user_profile.hpp"
#include "services/settings_service/setting_definitions_catalogue.hpp"
#include "services/settings_service/user_setting_elements.hpp"
#include "services/settings_service/user_settings_structure.hpp"
#include "support/random.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

constexpr std::size_t kMinPasswordChars = 4;

// The loop counts once per decoded character while `next` moves `pos`, so four "é" in eight bytes
// count as 4. It counts code points, not visible letters: a base letter with a separate combining
// accent counts as 2.
std::size_t char_count(std::string_view text) {
  // Invalid UTF-8 counts byte by byte, as the decoder replaces each bad byte by one character.
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) utf8::next(text, pos);
  return count;
}

// Unset sponsor and persona ids are left out, not written as null. The e-mail is passed apart from
// the request because the caller has normalized it; name and phone go in as given.
nlohmann::json user_attributes(const LocalAccountRequest& request, std::string_view email) {
  nlohmann::json attributes = nlohmann::json::object();
  attributes["actorKind"] = request.actor_kind;
  attributes["email"] = std::string(email);
  attributes["name"] = request.name;
  attributes["phone"] = request.phone;
  if (request.persona_id) attributes["personaId"] = *request.persona_id;
  if (request.sponsor_local_user_id) attributes["sponsorLocalUserId"] = *request.sponsor_local_user_id;
  return attributes;
}

// Writes one setting per merged definition; a setting that cannot be stored is reported on
// standard output and skipped. Answers the definitions whose setting was stored, ids set.
Result<std::vector<UserSettingDefinition>> create_default_settings(
    ElementStoreAccess& store, std::string_view user_id, std::span<const std::uint8_t> master_key,
    std::span<const UserSettingDefinition> product_definitions) {
  std::vector<UserSettingDefinition> created;
  for (const UserSettingDefinition& definition : user_setting_definitions(product_definitions)) {
    auto element = new_user_setting_element(user_id, definition.setting_name);
    // A definition that cannot be turned into an element, attributes or a sealed blob ends the
    // whole call. Only a failed insert is tolerated, at the cost of that one setting.
    if (!element) return fail(element.error());
    auto attributes = user_setting_attributes(definition, definition.value);
    if (!attributes) return fail(wrap_error(ErrorKind::Internal, "UserSetting YAML schema mismatch", attributes.error()));
    auto sealed = seal_user_setting(*attributes, master_key);
    if (!sealed) return fail(wrap_error(ErrorKind::Internal, "Setting encryption error", sealed.error()));
    element->element_data_blob = std::move(*sealed);
    if (auto stored = store.insert_element(*element); !stored) {
      const std::string line = fmt::format("CoreLogic: Failed to create default setting {}: {}\n",
                                           definition.setting_name, fmt_core_error(stored.error()));
      std::fputs(line.c_str(), stdout);
      std::fflush(stdout);
      // Skips the push below, so the tree is not seeded with a setting that has no element.
      continue;
    }
    UserSettingDefinition kept = definition;
    // Ties the definition to its stored element for the seeding step.
    kept.id = element->element_id;
    created.push_back(std::move(kept));
  }
  return created;
}

}  // namespace

std::string normalize_account_email(std::string_view email) { return text::unicode_lowercase(text::trim(email)); }

Result<std::string> create_local_account(ElementStoreAccess& store, const LocalAccountRequest& request,
                                         std::span<const UserSettingDefinition> product_definitions,
                                         const Argon2Costs& costs) {
  const std::string email = normalize_account_email(request.email);
  // The order of the checks decides which error is reported: a short password wins over a blank
  // name, and both win over a taken e-mail. The password is not trimmed, so four spaces pass.
  if (char_count(request.password) < kMinPasswordChars) {
    return fail(CoreError::validation(fmt::format("{} must be at least {} characters long.", "Password", kMinPasswordChars)));
  }
  if (text::is_blank(request.name)) return fail(CoreError::validation("Name cannot be empty"));

  // Searches the plain profile, since the copy in the sealed attributes cannot be read without
  // that user's master key. The actor kind is not part of the search, so a non-human account also
  // holds its e-mail.
  auto existing = store.find_elements_by_meta("User", "$.email", email);
  if (!existing) return fail(wrap_error(ErrorKind::Storage, "Failed to check for existing user", existing.error()));
  if (!existing->empty()) return fail(CoreError::validation("A user with that email already exists"));

  // Drawn at random and independent of the password, which only serves to unlock the wrapped copy.
  SecretBytes master_key(kMasterKeySize);
  if (auto drawn = random::fill(master_key.span()); !drawn) return fail(drawn.error());

  auto blob = seal_attributes("User", user_attributes(request, email), master_key.span());
  if (!blob) return fail(wrap_error(ErrorKind::Internal, "Profile encryption error", blob.error()));

  // A new salt for each account, so equal passwords still give different derived keys. It is kept
  // readable in the key material, because the derivation has to be repeated before anything can be
  // opened.
  std::array<std::uint8_t, kSaltSize> salt{};
  if (auto drawn = random::fill(salt); !drawn) return fail(drawn.error());

  auto derived = derive_password_key(request.password, salt, costs);
  if (!derived) return fail(CoreError::internal(fmt::format("Argon2 error: {}", derived.error())));
  if (derived->empty()) return fail(CoreError::internal("Hash missing"));
  if (derived->size() != kDerivedKeySize) return fail(CoreError::internal("Derived key length mismatch"));

  auto wrapped = encrypt_with_master_key(derived->span(), master_key.span());
  // Wiped before the result is checked, so the derived key is gone on the error path as well.
  derived->wipe();
  if (!wrapped) return fail(wrap_error(ErrorKind::Internal, "Vault encryption error", wrapped.error()));
  // The sealed bytes begin with the nonce and the rest is ciphertext; the key material stores the
  // two parts under separate names.
  const std::span<const std::uint8_t> sealed_key(*wrapped);
  const std::string key_material =
      user_key_material_json(salt, sealed_key.first(kNonceSize), sealed_key.subspan(kNonceSize), costs);

  auto user_id = random::new_uuid_v4();
  if (!user_id) return fail(user_id.error());
  const std::string profile = build_user_profile(email, request.pin_reminder, request.actor_kind,
                                                 request.sponsor_local_user_id, request.persona_id);

  Element user = new_element(*user_id, "User", std::nullopt, std::nullopt);
  user.element_data_blob = std::move(*blob);
  user.element_key = key_material;
  user.element_meta_data = profile;
  user.element_topic = "";
  // The account exists from this insert on. Errors before it leave the store untouched; after it,
  // an error can be returned although the account is there and its e-mail is taken.
  if (auto stored = store.insert_element(user); !stored) {
    return fail(wrap_error(ErrorKind::Storage, "Storage failed", stored.error()));
  }

  auto created = create_default_settings(store, *user_id, master_key.span(), product_definitions);
  if (!created) return fail(created.error());
  if (auto seeded = seed_user_settings_structure(store, *user_id, *created, master_key.span()); !seeded) {
    return fail(wrap_error(ErrorKind::Storage, "Failed to seed user settings IAM structure", seeded.error()));
  }
  return *user_id;
}

Result<std::string> create_human_user(ElementStoreAccess& store, std::string name, std::string email,
                                      std::string phone, std::string_view password,
                                      std::optional<std::string> pin_reminder,
                                      std::span<const UserSettingDefinition> product_definitions) {
  // The members are filled by position, so this list must follow the order of the struct; the last
  // two are sponsor and persona.
  LocalAccountRequest request{std::move(name), std::move(email), std::move(phone), password, std::move(pin_reminder),
                              std::string(kHumanActorKind), std::nullopt, std::nullopt};
  // No costs are passed, so the defaults apply. The new id is dropped, and a caller that needs it
  // has to use `create_local_account`.
  auto created = create_local_account(store, request, product_definitions);
  if (!created) return fail(created.error());
  return std::string("User created successfully");
}

Result<bool> has_human_user(ElementStoreAccess& store) {
  auto users = store.list_elements_by_type("User");
  if (!users) return fail(users.error());
  for (const Element& user : *users) {
    // Works on the plain profile, so no master key or signed-in user is needed. The first match
    // ends the search.
    if (user_profile_matches(user.element_meta_data, kHumanActorKind, std::nullopt, std::nullopt)) return true;
  }
  return false;
}

}  // namespace fellgrove
