#pragma once
// The password-derived key that wraps a local account's master key: Argon2id (RFC 9106,
// version 0x13) with no secret value and no associated data, 32 bytes of output. Also the
// bounds within which costs read back from stored key material are accepted, so that a damaged
// or hostile record cannot make a login allocate or compute without limit. Stateless; callable
// from any thread at once.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "support/secret.hpp"

namespace fellgrove {

struct Argon2Costs {
  std::uint32_t m_cost = 65536;  // KiB
  std::uint32_t t_cost = 3;      // passes
  std::uint32_t p_cost = 4;      // lanes

  friend bool operator==(const Argon2Costs&, const Argon2Costs&) = default;
};

inline constexpr Argon2Costs kDefaultArgon2Costs{};
inline constexpr std::size_t kDerivedKeySize = 32;
inline constexpr std::size_t kSaltSize = 16;

// At most 1 GiB of memory, at most 16 passes, 1 to 16 lanes, and what the algorithm itself
// requires (at least 8 KiB and 8 KiB per lane, at least one pass).
bool argon2_costs_acceptable(const Argon2Costs& costs);

// The derived key, or the derivation library's own error text.
std::expected<SecretBytes, std::string> derive_password_key(std::string_view password,
                                                            std::span<const std::uint8_t> salt,
                                                            const Argon2Costs& costs);

}  // namespace fellgrove
