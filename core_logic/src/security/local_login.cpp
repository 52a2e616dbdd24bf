/*
 * Turns an e-mail and password into a `LocalSession`. The password and the stored salt and costs
 * give a derived key, that key opens the master key, and the master key opens the user's profile
 * blob, so a profile that decrypts proves the password. Only then are missing settings created and
 * a Session element inserted, whose token the caller receives and later hands to logout. The
 * functions keep nothing between calls: elements live in the store, and the per-user settings
 * locks in the `ProductUserSettingsState` passed in.
 */
#include "security/local_login.hpp"

#include <array>
#include <unordered_set>

#include "security/local_accounts.hpp"
#include "storage/master_key_cipher.hpp"
#include "security/password_key.hpp"
#include "security/session_record.hpp"
#include "security/user_key_material.hpp"
#include "security/user_profile.hpp"
#include "services/settings_service/setting_definitions_catalogue.hpp"
#include "services/settings_service/user_setting_elements.hpp"
#include "services/settings_service/user_settings_structure.hpp"
#include "support/json_text.hpp"
#include "support/random.hpp"

namespace fellgrove {

namespace {

CoreError invalid_credentials() { return CoreError::security(std::string(kInvalidCredentials)); }

// What an unknown account costs: one derivation at the default costs, result discarded.
void derive_for_unknown_account(std::string_view password) {
  std::array<std::uint8_t, kSaltSize> salt{};
  // Without random bytes the derivation is skipped; the caller refuses the login either way.
  if (!random::fill(salt)) return;
  (void)derive_password_key(password, salt, kDefaultArgon2Costs);
}

// The master key that the password unwraps, or nothing for any failure on the way.
std::optional<SecretBytes> unwrap_master_key(const UserKeyMaterial& material, std::string_view password) {
  // The costs come from the stored element, so they are bounded before Argon2 allocates memory or
  // spends time by them.
  if (!argon2_costs_acceptable(material.costs)) return std::nullopt;
  auto salt = decode_salt_text(material.salt);
  if (!salt) return std::nullopt;
  auto derived = derive_password_key(password, *salt, material.costs);
  if (!derived) return std::nullopt;
  // The nonce and the encrypted key are joined without a separator, so a nonce of another length
  // would shift the point where the ciphertext begins.
  if (material.nonce.size() != kNonceSize) return std::nullopt;
  // Rebuilds the layout that decrypt_with_master_key reads: nonce first, then ciphertext with its
  // tag. Here the password-derived key plays the part of the master key.
  std::vector<std::uint8_t> sealed(material.nonce);
  sealed.insert(sealed.end(), material.encrypted_master_key.begin(), material.encrypted_master_key.end());
  auto opened = decrypt_with_master_key(derived->span(), sealed);
  if (!opened) return std::nullopt;
  SecretBytes master_key(*opened);
  // The decrypted bytes also sit in an ordinary vector, which is wiped as soon as the
  // `SecretBytes` has been built from it.
  secure_wipe(opened->data(), opened->size());
  // Decryption accepts a plaintext of whatever length, so a value that authenticates can still
  // have the wrong size for a key.
  if (master_key.size() != kMasterKeySize) return std::nullopt;
  return master_key;
}

// The settings created for the user, with their new ids, in catalogue order.
std::vector<UserSettingDefinition> create_missing_settings(ElementStoreAccess& store, std::string_view user_id,
                                                           std::span<const std::uint8_t> master_key,
                                                           std::span<const UserSettingDefinition> definitions,
                                                           const std::unordered_set<std::string>& stored) {
  std::vector<UserSettingDefinition> created;
  for (const UserSettingDefinition& definition : definitions) {
    if (stored.contains(definition.setting_name)) continue;
    auto element = new_user_setting_element(user_id, definition.setting_name);
    // A failure at one step drops this setting alone and the loop goes on. The name stays absent
    // from the store, so a later login tries it again.
    if (!element) continue;
    auto attributes = user_setting_attributes(definition, definition.value);
    if (!attributes) continue;
    auto sealed = seal_user_setting(*attributes, master_key);
    if (!sealed) continue;
    element->element_data_blob = std::move(*sealed);
    if (!store.insert_element(*element)) continue;
    UserSettingDefinition kept = definition;
    // The record takes the id of the element just inserted in place of the one in the catalogue.
    kept.id = element->element_id;
    created.push_back(std::move(kept));
  }
  return created;
}

}  // namespace

void ensure_default_user_settings(ElementStoreAccess& store, std::string_view user_id,
                                  std::span<const std::uint8_t> master_key, ProductUserSettingsState& settings) {
  // Held until the function returns, so that listing, creating and rewriting the tree are one
  // step. Two logins of the same user at once could otherwise both see a setting as missing and
  // both insert it.
  const auto held = settings.locks.lock(user_id);
  // A listing that fails says nothing about what the user has: creating every default then
  // would duplicate settings that exist, so the step is left out and the next sync makes up.
  auto listed = store.list_elements_by_owner_and_type(user_id, kUserSettingType);
  if (!listed) return;
  const std::unordered_set<std::string> stored = stored_setting_names(*listed);
  const std::vector<UserSettingDefinition> definitions = user_setting_definitions(settings.definitions);
  std::vector<UserSettingDefinition> created = create_missing_settings(store, user_id, master_key, definitions, stored);
  // Nothing was created, so the settings tree is not rewritten.
  if (created.empty()) return;

  // The settings already stored come first, then the new ones: with a catalogue of A, B, C and B
  // missing, the order is A, C, B. A setting whose creation failed is in neither group and stays
  // out of the tree.
  std::vector<UserSettingDefinition> records;
  for (const auto& d : definitions) {
    if (stored.contains(d.setting_name)) records.push_back(d);
  }
  records.insert(records.end(), std::make_move_iterator(created.begin()), std::make_move_iterator(created.end()));
  (void)seed_user_settings_structure(store, user_id, records, master_key);
}

Result<LocalSession> authenticate_local_user(ElementStoreAccess& store, std::string_view email,
                                             std::string_view password, ProductUserSettingsState& settings,
                                             std::string_view actor_kind,
                                             const std::optional<std::string>& sponsor_local_user_id,
                                             const std::optional<std::string>& persona_id) {
  const std::string normalized = normalize_account_email(email);
  auto candidates = store.find_elements_by_meta("User", "$.email", normalized);
  // A store failure is passed on as it is; it says nothing about the credentials.
  if (!candidates) return fail(candidates.error());

  // Points into `candidates`, which therefore has to outlive its last use below.
  const Element* user = nullptr;
  for (const Element& candidate : *candidates) {
    // One e-mail can belong to accounts of different kinds, sponsors or personas; the first
    // candidate that fits all three is taken.
    if (user_profile_matches(candidate.element_meta_data, actor_kind, sponsor_local_user_id, persona_id)) {
      user = &candidate;
      break;
    }
  }
  // An account lacking its key material or its blob cannot be opened and is handled like an
  // unknown e-mail, derivation included.
  if (user == nullptr || !user->element_key || !user->element_data_blob) {
    derive_for_unknown_account(password);
    return fail(invalid_credentials());
  }

  const auto material = parse_user_key_material(*user->element_key);
  if (!material) return fail(invalid_credentials());
  std::optional<SecretBytes> master_key = unwrap_master_key(*material, password);
  if (!master_key) return fail(invalid_credentials());

  const Bytes& blob = *user->element_data_blob;
  if (blob.size() < kNonceSize) return fail(invalid_credentials());
  auto opened = decrypt_with_master_key(master_key->span(), blob);
  if (!opened) return fail(invalid_credentials());
  auto profile = json::parse_json(std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()));
  // The parser reads these bytes through a view, so the wipe has to follow the parse.
  secure_wipe(opened->data(), opened->size());
  // The password is already proven here, so a separate error text gives no hint to someone
  // guessing. The parsed profile is only checked for being JSON; its fields are not used.
  if (!profile) return fail(CoreError::internal(fmt::format("Invalid profile JSON: {}", profile.error())));

  const std::string user_id = user->element_id;
  ensure_default_user_settings(store, user_id, master_key->span(), settings);

  // The element id and the token are two separate UUIDs.
  auto session_id = random::new_uuid_v4();
  if (!session_id) return fail(session_id.error());
  auto token = random::new_uuid_v4();
  if (!token) return fail(token.error());
  const Element session = build_session_element(*session_id, *token, user_id, timefmt::now());
  // The session must be stored before the token is handed out, since logout finds it by looking
  // the token up in the store.
  if (auto stored = store.insert_element(session); !stored) {
    return fail(wrap_error(ErrorKind::Storage, "Failed to save session", stored.error()));
  }
  // The master key is moved out here, so the settings step that borrows its span has to come
  // earlier.
  return LocalSession{*token, std::move(*master_key), user_id};
}

Result<LocalSession> login_human_user(ElementStoreAccess& store, std::string_view email, std::string_view password,
                                      ProductUserSettingsState& settings) {
  return authenticate_local_user(store, email, password, settings, kHumanActorKind, std::nullopt, std::nullopt);
}

Result<std::vector<std::string>> list_human_user_emails(ElementStoreAccess& store) {
  auto users = store.list_elements_by_type("User");
  if (!users) return fail(users.error());
  std::vector<std::string> emails;
  for (const Element& user : *users) {
    if (!user_profile_matches(user.element_meta_data, kHumanActorKind, std::nullopt, std::nullopt)) continue;
    // An account whose profile yields no e-mail is left out and does not fail the listing.
    if (auto email = user_profile_email(user)) emails.push_back(std::move(*email));
  }
  return emails;
}

Status logout_session(ElementStoreAccess& store, std::string_view session_token) {
  auto found = store.find_element_by_topic(kSessionType, session_token);
  if (!found) return fail(found.error());
  // The lookup has two layers: the outer one reports a store failure, the inner one is empty when
  // no session has this token.
  if (!*found) return fail(CoreError::security("Session not found"));
  return store.delete_element((*found)->element_id, kSessionType);
}

}  // namespace fellgrove
