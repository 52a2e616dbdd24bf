#pragma once
// Helpers for account tests: accounts made at low derivation costs (login reads the costs from
// the stored key material, so sign-in stays fast), and readers of what was stored.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "element/attribute_envelope.hpp"
#include "security/local_accounts.hpp"
#include "storage/master_key_cipher.hpp"
#include "support/json_text.hpp"

namespace fellgrove::testing {

inline constexpr Argon2Costs kFastCosts{64, 1, 1};

inline std::string create_fast_account(ElementStoreAccess& store, std::string name, std::string email,
                                       std::string_view password,
                                       std::span<const UserSettingDefinition> product_definitions = {}) {
  LocalAccountRequest request{std::move(name), std::move(email), "", password, std::nullopt,
                              "human",         std::nullopt,     std::nullopt};
  auto created = create_local_account(store, request, product_definitions, kFastCosts);
  EXPECT_TRUE(created.has_value()) << (created ? "" : fmt_core_error(created.error()));
  return created ? *created : std::string();
}

inline std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

inline nlohmann::json opened_json(const Bytes& sealed, std::span<const std::uint8_t> key) {
  auto opened = decrypt_with_master_key(key, sealed);
  if (!opened) return nullptr;
  auto parsed = json::parse_json(text_of(*opened));
  return parsed ? *parsed : nlohmann::json();
}

}  // namespace fellgrove::testing
