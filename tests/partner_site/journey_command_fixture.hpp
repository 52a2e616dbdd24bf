#pragma once
// The journey commands through the command road against the stand-in partner site (plain HTTP
// on loopback, its demo community), configured as app.ini would name it: a fresh product
// folder, a signed-in local account whose saved partner sign-in is the demo student's, the
// product's boot contract, the log, and a shell that records the links handed to it. The store starts empty: the first journey
// operation writes the built-in journey data through the reference seed.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "boot/product_boot_contract_state.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "commands/state_registry.hpp"
#include "commands/tests/recording_shell.hpp"
#include "config/app_config.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "log/log_state.hpp"
#include "partner_site.hpp"
#include "security/security_state.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "security/member_credentials.hpp"
#include "storage/protected_payload.hpp"
#include "storage/storage_state.hpp"
#include "support/configured_partner_site.hpp"
#include "support/signed_in_store.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::partner_site::testing {

// The product's contract, built once: its book and journey seed records are large.
inline const fellgrove::ProductBootContract& shared_contract() {
  static const fellgrove::ProductBootContract contract = product_boot_contract();
  return contract;
}

class JourneyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = fellgrove::testing::open_signed_in_store(folder.path(), *security);
    storage = opened.storage;
    token = opened.session.session_token;
    user_id = opened.session.user_id;
    const auto key = opened.session.master_key.span();
    master_key.assign(key.begin(), key.end());
    save_partner_sign_in(kStudentLogin, kStudentPassword);

    auto http = fellgrove::testing::configured_partner_site(site.base_url());
    ASSERT_TRUE(http.has_value()) << fellgrove::fmt_core_error(http.error());
    states.manage<fellgrove::StorageState>(std::string(state_key::storage), storage);
    states.manage<fellgrove::wordpress::PartnerSiteState>(std::string(state_key::partner_site), *http);
    states.manage<fellgrove::SecurityState>(std::string(state_key::security), security);
    states.manage<fellgrove::ProductBootContractState>(std::string(state_key::product_boot_contract),
                                                        std::make_shared<fellgrove::ProductBootContractState>(shared_contract()));
    states.manage<fellgrove::LogState>(std::string(state_key::log), log);
  }

  void save_partner_sign_in(std::string_view login, std::string_view password) {
    fellgrove::ElementStoreAccess& store = *storage;
    ASSERT_TRUE(fellgrove::wordpress::save_member_credentials(store, user_id, master_key, login, password));
  }

  Reply call(std::string_view name, nlohmann::json args) {
    const CommandSpec* spec = command_registry().find(name);
    EXPECT_NE(spec, nullptr) << name;
    if (spec == nullptr) return {false, "no such command"};
    return run_command(*spec, std::move(args), states, &shell, require_session_check());
  }
  Reply with_session(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    args["sessionToken"] = token;
    return call(name, std::move(args));
  }
  nlohmann::json ok(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    Reply reply = with_session(name, std::move(args));
    EXPECT_TRUE(reply.ok) << name << ": " << reply.body;
    return reply.ok ? nlohmann::json::parse(reply.body) : nlohmann::json();
  }
  std::string error(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    Reply reply = with_session(name, std::move(args));
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.body;
    return reply.body;
  }
  std::optional<fellgrove::Element> stored(std::string_view id, std::string_view type) {
    auto element = storage->get_element(id, type);
    EXPECT_TRUE(element.has_value());
    return element ? *element : std::nullopt;
  }

  PartnerSite site{{.tls = false, .port = 0, .demo = true, .on_request = {}}};
  fellgrove::testing::TempFolder folder;
  std::shared_ptr<fellgrove::StorageState> storage;
  std::shared_ptr<fellgrove::SecurityState> security = std::make_shared<fellgrove::SecurityState>();
  std::shared_ptr<fellgrove::LogState> log = std::make_shared<fellgrove::LogState>();
  solvenar::testing::RecordingShell shell;
  StateRegistry states;
  std::string token;
  std::string user_id;
  std::vector<std::uint8_t> master_key;
};

// The attributes an element keeps, read as they were stored.
inline nlohmann::json attributes_of(const fellgrove::Element& element) {
  return *fellgrove::read_element_payload(element, std::nullopt);
}

}  // namespace solvenar::partner_site::testing
