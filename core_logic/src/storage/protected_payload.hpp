#pragma once
// Sealing an element's attributes under the user's master key, and reading them back whatever
// form its data blob has: the plain envelope text, its
// sealed form under the user's master key, a record written before its type was protected,
// plain text, or bytes that are not text (which read as the undecoded marker). Legacy category
// names are rewritten on the way.
//
// The functions touch no shared state and may run on any thread; the key is only borrowed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "storage/store_types.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

// The attribute object ("it" of the envelope, else the whole decoded blob); JSON null without a
// blob. Fails only for a type marked for encryption whose blob neither opens under the key nor
// reads as a JSON array or object: Security "Failed to decrypt protected payload for {id} ({type})".
// `types` says which types are marked for encryption (the process-wide registry by default).
Result<nlohmann::json> read_element_payload(const Element& element,
                                            std::optional<std::span<const std::uint8_t>> master_key,
                                            const StoreTypes& types = StoreTypes());

// The envelope of `attributes` as an element of `element_type` holds it (wrap_attributes),
// encrypted under the master key: the sealed form read_element_payload opens with that key.
Result<std::vector<std::uint8_t>> seal_attributes(std::string_view element_type, nlohmann::json attributes,
                                                  std::span<const std::uint8_t> master_key);

// An element as new_element_of_type builds it, its blob the sealed `attributes` (seal_attributes)
// and its revision a fresh one (new_revision); every other field absent. Fails as sealing or the
// revision fails.
Result<Element> new_sealed_element(std::string element_id, std::string_view element_type,
                                   std::optional<std::string> element_address, nlohmann::json attributes,
                                   std::span<const std::uint8_t> master_key);

// Not UTF-8: {"_byte_length":n,"_reason":"non_utf8_binary","_undecoded":true}. Otherwise the
// trimmed text parsed as one JSON document, or as a JSON string when it is no JSON ("" when blank).
nlohmann::json decode_payload_bytes(std::span<const std::uint8_t> bytes);

// Rewrites, at every depth, strings that name the old agent categories ("...Agent.../Core" to
// "Monitoring/Core", "...Agent.../Alert Management" to "Monitoring/Alert Management", any other
// text holding both "Agent" and "Settings" to "Monitoring"). Member names never change.
void migrate_legacy_categories(nlohmann::json& value);

}  // namespace fellgrove
