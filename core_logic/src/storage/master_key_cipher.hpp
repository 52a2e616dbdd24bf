#pragma once
// The one cipher for per-user records: AES-256-GCM under the user's 32-byte master key. The sealed
// form is a fresh 12-byte nonce, the ciphertext and the 16-byte tag, with no header and no
// associated data. Stateless; callable from any thread at once. The key is never kept.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::size_t kMasterKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;

Result<std::vector<std::uint8_t>> encrypt_with_master_key(std::span<const std::uint8_t> master_key,
                                                          std::span<const std::uint8_t> plaintext);

Result<std::vector<std::uint8_t>> decrypt_with_master_key(std::span<const std::uint8_t> master_key,
                                                          std::span<const std::uint8_t> sealed);

}  // namespace fellgrove
