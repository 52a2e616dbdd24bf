#pragma once
// `UserKeyMaterial`: the wrapped master key of a local account, kept as the JSON text of its
// User element's `element_key`: {"algorithm":"argon2id","encrypted_master_key":<hex of the
// AES-256-GCM ciphertext and tag of the master key>,"nonce":<hex of that wrapping's 12-byte
// nonce>,"params":{"m_cost":..,"p_cost":..,"t_cost":..},"salt":<unpadded Base64 of the 16 salt
// bytes>}. Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/password_key.hpp"

namespace fellgrove {

struct UserKeyMaterial {
  std::string salt;                                // the unpadded Base64 text, as stored
  std::vector<std::uint8_t> nonce;                 // decoded
  std::vector<std::uint8_t> encrypted_master_key;  // decoded: ciphertext followed by tag
  Argon2Costs costs;
};

// The compact JSON text (members in byte order).
std::string user_key_material_json(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> nonce,
                                   std::span<const std::uint8_t> encrypted_master_key, const Argon2Costs& costs);

// Reads the text back: "salt", "nonce" and "encrypted_master_key" must be texts, the last two
// hexadecimal (either letter case) and the salt 4 to 64 characters long; a cost that is missing
// or no non-negative integer takes its default, and of an integer only the low 32 bits count.
// "algorithm" is not consulted. Nothing when any of that fails.
std::optional<UserKeyMaterial> parse_user_key_material(std::string_view text);

// Unpadded standard Base64 (the salt form of the PHC string format).
std::string salt_text(std::span<const std::uint8_t> salt);
std::optional<std::vector<std::uint8_t>> decode_salt_text(std::string_view text);

}  // namespace fellgrove
