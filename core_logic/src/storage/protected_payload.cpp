/*
 * Writes element attributes as an encrypted envelope and reads blobs back in several forms.
 * Sealing wraps the attributes and passes the text to encrypt_with_master_key. Reading tries the
 * key first when there is one, can fall back to the blob's own bytes, then decodes them, rewrites
 * old category names and takes the attributes out of the envelope.
 */
#include "storage/protected_payload.hpp"

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "storage/master_key_cipher.hpp"
#include "support/json_text.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

Result<std::vector<std::uint8_t>> seal_attributes(std::string_view element_type, nlohmann::json attributes,
                                                  std::span<const std::uint8_t> master_key) {
  const std::string envelope = wrap_attributes(element_type, std::move(attributes));
  // The span only borrows the envelope's bytes, so the string must live until the call returns.
  return encrypt_with_master_key(
      master_key, std::span(reinterpret_cast<const std::uint8_t*>(envelope.data()), envelope.size()));
}

Result<Element> new_sealed_element(std::string element_id, std::string_view element_type,
                                   std::optional<std::string> element_address, nlohmann::json attributes,
                                   std::span<const std::uint8_t> master_key) {
  // Both steps that can fail run before the element is built, so a caller gets a complete element
  // or an error.
  auto sealed = seal_attributes(element_type, std::move(attributes), master_key);
  if (!sealed) return fail(std::move(sealed.error()));
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));
  Element element = new_element_of_type(std::move(element_id), element_type, std::move(element_address), std::nullopt);
  element.element_data_blob = std::move(*sealed);
  element.element_revision = std::move(*revision);
  return element;
}

nlohmann::json decode_payload_bytes(std::span<const std::uint8_t> bytes) {
  const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!utf8::is_valid(raw)) {
    nlohmann::json marker = nlohmann::json::object();
    marker["_byte_length"] = bytes.size();
    marker["_reason"] = "non_utf8_binary";
    marker["_undecoded"] = true;
    return marker;
  }
  const std::string_view trimmed = text::trim(raw);
  if (trimmed.empty()) return nlohmann::json("");
  // Text that is a JSON document by itself changes type here: "42" reads as a number, while
  // "hello" stays a string.
  if (auto parsed = json::parse_json(trimmed)) return std::move(*parsed);
  return nlohmann::json(std::string(trimmed));
}

void migrate_legacy_categories(nlohmann::json& value) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    const bool agent = s.find("Agent") != std::string::npos;
    // The order matters: "Agent Settings/Core" matches here and becomes "Monitoring/Core", though
    // it would also match the Settings case. Each assignment replaces the string s refers to, so s
    // must not be read afterwards.
    if (agent && s.ends_with("/Core")) {
      value = "Monitoring/Core";
    } else if (agent && s.ends_with("/Alert Management")) {
      value = "Monitoring/Alert Management";
    } else if (agent && s.find("Settings") != std::string::npos) {
      value = "Monitoring";
    }
  } else if (value.is_array() || value.is_object()) {
    for (auto& item : value) migrate_legacy_categories(item);
  }
}

Result<nlohmann::json> read_element_payload(const Element& element,
                                            std::optional<std::span<const std::uint8_t>> master_key,
                                            const StoreTypes& types) {
  if (!element.element_data_blob) return nlohmann::json(nullptr);
  const std::span<const std::uint8_t> raw(*element.element_data_blob);
  nlohmann::json decoded;
  bool have_decoded = false;
  // With a key, decryption is tried whatever the element's type, because the tag check is what
  // shows that a blob was sealed under it.
  if (master_key) {
    if (auto opened = decrypt_with_master_key(*master_key, raw)) {
      decoded = decode_payload_bytes(*opened);
      have_decoded = true;
    } else if (types.requires_encryption(element.element_type)) {
      decoded = decode_payload_bytes(raw);
      if (!decoded.is_array() && !decoded.is_object()) {
        return fail(CoreError::security(fmt::format("Failed to decrypt protected payload for {} ({})",
                                                    element.element_id, element.element_type)));
      }
      have_decoded = true;
    }
  }
  // Reached without a key, or when the key did not open a blob whose type is not marked for
  // encryption: the stored bytes are then taken as the payload.
  if (!have_decoded) decoded = decode_payload_bytes(raw);
  migrate_legacy_categories(decoded);
  if (decoded.is_object()) {
    // Only an object can be an envelope: {"it":{"a":1}} gives {"a":1}, while an array or string is
    // returned whole. The categories inside were already rewritten above.
    if (auto it = decoded.find("it"); it != decoded.end()) return nlohmann::json(std::move(*it));
  }
  return decoded;
}

}  // namespace fellgrove
