/*
 * Derives a key from a password with Argon2id and decides which cost settings are acceptable. The
 * two are separate: deriving does not check the bounds itself, so costs read from storage must
 * pass the check first.
 */
#include "security/password_key.hpp"

#include <argon2.h>

namespace fellgrove {

namespace {
constexpr std::uint32_t kMaxMemoryKiB = 1024u * 1024u;  // 1 GiB
constexpr std::uint32_t kMaxPasses = 16;
constexpr std::uint32_t kMaxLanes = 16;
}  // namespace

bool argon2_costs_acceptable(const Argon2Costs& costs) {
  if (costs.p_cost < 1 || costs.p_cost > kMaxLanes) return false;
  if (costs.t_cost < 1 || costs.t_cost > kMaxPasses) return false;
  if (costs.m_cost < 8 || costs.m_cost > kMaxMemoryKiB) return false;
  // Argon2 needs 8 KiB for each lane: 4 lanes need at least 32.
  return static_cast<std::uint64_t>(costs.m_cost) >= 8ull * costs.p_cost;
}

std::expected<SecretBytes, std::string> derive_password_key(std::string_view password,
                                                            std::span<const std::uint8_t> salt,
                                                            const Argon2Costs& costs) {
  SecretBytes key(kDerivedKeySize);
  const int rc = argon2id_hash_raw(costs.t_cost, costs.m_cost, costs.p_cost, password.data(), password.size(),
                                   salt.data(), salt.size(), key.data(), key.size());
  // A failure returns the library's message and no key.
  if (rc != ARGON2_OK) return std::unexpected(std::string(argon2_error_message(rc)));
  return key;
}

}  // namespace fellgrove
