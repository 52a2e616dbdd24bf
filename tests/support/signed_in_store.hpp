#pragma once
// A product store for command tests: the program's seven dimensions in a fresh product folder,
// one local account ("Ada", made at low derivation costs) and its session, made the active one.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "security/local_login.hpp"
#include "security/security_state.hpp"
#include "security/tests/account_fixture.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/storage_state.hpp"

namespace fellgrove::testing {

struct SignedInStore {
  std::shared_ptr<StorageState> storage;
  LocalSession session;  // empty when a step failed (the test has then failed too)
};

inline SignedInStore open_signed_in_store(const std::filesystem::path& folder, SecurityState& security) {
  const std::set<std::string> dims{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};
  SignedInStore out{std::make_shared<StorageState>(folder, std::nullopt, dims, StoreTypes{}), {}};
  if (!out.storage->initialize_storage()) {
    ADD_FAILURE() << "the store did not open";
    return out;
  }
  ElementStoreAccess& store = *out.storage;
  create_fast_account(store, "Ada", "ada@example.org", "local pass");
  ProductUserSettingsState definitions;
  auto session = login_human_user(store, "ada@example.org", "local pass", definitions);
  if (!session) {
    ADD_FAILURE() << fmt_core_error(session.error());
    return out;
  }
  EXPECT_TRUE(security.replace(*session));
  out.session = std::move(*session);
  return out;
}

}  // namespace fellgrove::testing
