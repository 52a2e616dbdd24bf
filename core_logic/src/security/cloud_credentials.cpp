#include "security/cloud_credentials.hpp"

#include <nlohmann/json.hpp>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "storage/master_key_cipher.hpp"
#include "support/json_text.hpp"
#include "support/random.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

constexpr std::string_view kCredentialType = "CloudCredential";

Result<std::string_view> provider_key(std::string_view provider) {
  const std::string_view key = text::trim(provider);
  if (key.empty()) return fail(CoreError::validation("Credential provider is required"));
  return key;
}

Result<std::optional<Element>> find_credential(ElementStoreAccess& store, std::string_view user_id,
                                               std::string_view key) {
  auto listed = store.list_elements_by_owner_and_type(user_id, kCredentialType);
  if (!listed) return fail(listed.error());
  for (Element& element : *listed) {
    if (element.element_topic && *element.element_topic == key) return std::optional<Element>(std::move(element));
  }
  return std::optional<Element>();
}

std::string text_or_empty(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

Result<std::optional<SavedCredential>> get_cloud_credentials(ElementStoreAccess& store, std::string_view user_id,
                                                            std::span<const std::uint8_t> master_key,
                                                            std::string_view provider) {
  auto key = provider_key(provider);
  if (!key) return fail(key.error());
  auto found = find_credential(store, user_id, *key);
  if (!found) return fail(found.error());
  if (!*found || !(*found)->element_data_blob) return std::optional<SavedCredential>();

  auto opened = decrypt_with_master_key(master_key, *(*found)->element_data_blob);
  if (!opened) return fail(opened.error());
  SecretString plaintext(std::string_view(reinterpret_cast<const char*>(opened->data()), opened->size()));
  secure_wipe(opened->data(), opened->size());
  auto parsed = json::parse_json(plaintext.view());
  if (!parsed) return fail(CoreError::internal(fmt::format("Invalid credential JSON: {}", parsed.error())));
  const nlohmann::json& attributes = envelope_payload(*parsed);
  std::string email = text_or_empty(attributes, "email");
  std::string password = text_or_empty(attributes, "password");
  SavedCredential credential{std::move(email), SecretString(password)};
  secure_wipe(password.data(), password.size());
  // The parsed tree holds the password too; overwrite it before it is freed.
  if (parsed->is_object()) {
    nlohmann::json& payload = parsed->contains("it") ? (*parsed)["it"] : *parsed;
    if (payload.is_object() && payload.contains("password") && payload["password"].is_string()) {
      auto& stored = payload["password"].get_ref<std::string&>();
      secure_wipe(stored.data(), stored.size());
    }
  }
  if (credential.email.empty() || credential.password.empty()) return std::optional<SavedCredential>();
  return std::optional<SavedCredential>(std::move(credential));
}

Status save_cloud_credentials(ElementStoreAccess& store, std::string_view user_id,
                              std::span<const std::uint8_t> master_key, std::string_view provider,
                              std::string_view email, std::string_view password) {
  auto key = provider_key(provider);
  if (!key) return fail(key.error());
  nlohmann::json attributes = nlohmann::json::object();
  attributes["email"] = std::string(email);
  attributes["password"] = std::string(password);
  SecretString envelope(wrap_attributes(kCredentialType, attributes));
  secure_wipe(attributes["password"].get_ref<std::string&>().data(), password.size());
  auto sealed = encrypt_with_master_key(
      master_key, std::span(reinterpret_cast<const std::uint8_t*>(envelope.view().data()), envelope.size()));
  envelope.wipe();
  if (!sealed) return fail(sealed.error());

  auto found = find_credential(store, user_id, *key);
  if (!found) return fail(found.error());
  if (!*found) {
    auto id = random::new_uuid_v4();
    if (!id) return fail(id.error());
    Element credential = new_element(std::move(*id), std::string(kCredentialType), std::nullopt, std::nullopt);
    credential.element_topic = std::string(*key);
    credential.element_owner_id = std::string(user_id);
    credential.element_data_blob = std::move(*sealed);
    if (auto inserted = store.insert_element(credential); !inserted) {
      return fail(wrap_error(ErrorKind::Storage, "Failed to save cloud credentials", inserted.error()));
    }
    return {};
  }
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  Element credential = std::move(**found);
  credential.element_data_blob = std::move(*sealed);
  credential.element_revision = std::move(*revision);
  if (auto updated = store.update_element(credential); !updated) {
    return fail(wrap_error(ErrorKind::Storage, "Failed to update cloud credentials", updated.error()));
  }
  return {};
}

Status delete_cloud_credentials(ElementStoreAccess& store, std::string_view user_id, std::string_view provider) {
  auto key = provider_key(provider);
  if (!key) return fail(key.error());
  auto found = find_credential(store, user_id, *key);
  if (!found) return fail(found.error());
  if (!*found) return {};
  if (auto deleted = store.delete_element((*found)->element_id, kCredentialType); !deleted) {
    return fail(wrap_error(ErrorKind::Storage, "Failed to delete cloud credentials", deleted.error()));
  }
  return {};
}

}  // namespace fellgrove
