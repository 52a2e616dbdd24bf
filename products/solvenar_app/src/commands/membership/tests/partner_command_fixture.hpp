#pragma once
// The partner commands through the command road on real states: an element store in a fresh
// product folder, a local account made at low derivation costs and its signed-in session, the
// log, and the HTTP state that the configuration builds, pointed at the stand-in partner site of
// the partner service tests (its address and its test CA as app.ini would name them). A shell
// records the addresses handed to it. Also: every byte the product folder's files hold, to
// prove what never reaches them.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/state_registry.hpp"
#include "commands/tests/recording_shell.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "log/log_state.hpp"
#include "security/local_login.hpp"
#include "security/security_state.hpp"
#include "security/tests/account_fixture.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "services/orlendel_wordpress_service/tests/partner_test_site.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/storage_state.hpp"
#include "support/configured_partner_site.hpp"
#include "support/signed_in_store.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::testing {

using fellgrove::wordpress::testing::json_reply;
using fellgrove::wordpress::testing::PartnerTestSite;
using fellgrove::wordpress::testing::RecordedRequest;
using fellgrove::wordpress::testing::ScriptedResponse;

class PartnerCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = fellgrove::testing::open_signed_in_store(folder.path(), *security);
    storage = opened.storage;
    token = opened.session.session_token;
    user_id = opened.session.user_id;
    auto http = fellgrove::testing::configured_partner_site(site.base_url(), site.ca_file());
    ASSERT_TRUE(http.has_value()) << fellgrove::fmt_core_error(http.error());
    manage_states(*http);
  }

  // From now on the commands send on the configured definitions as `edit` changes them.
  void edit_partner_definitions(const std::function<void(fellgrove::api::ApiEndpointRegistry&)>& edit) {
    auto http = states.find<fellgrove::wordpress::PartnerSiteState>(state_key::partner_site);
    ASSERT_NE(http, nullptr);
    fellgrove::api::ApiEndpointRegistry endpoints = http->endpoints();
    edit(endpoints);
    states = StateRegistry{};
    manage_states(std::make_shared<fellgrove::wordpress::PartnerSiteState>(
        http->client(), http->partner_site(),
        std::make_shared<const fellgrove::api::ApiEndpointRegistry>(std::move(endpoints))));
  }

  void manage_states(std::shared_ptr<fellgrove::wordpress::PartnerSiteState> http) {
    states.manage<fellgrove::StorageState>(std::string(state_key::storage), storage);
    states.manage<fellgrove::wordpress::PartnerSiteState>(std::string(state_key::partner_site), std::move(http));
    states.manage<fellgrove::SecurityState>(std::string(state_key::security), security);
    states.manage<fellgrove::LogState>(std::string(state_key::log), log);
  }

  Reply call(std::string_view name, nlohmann::json args) {
    const CommandSpec* spec = command_registry().find(name);
    EXPECT_NE(spec, nullptr) << name;
    return run_command(*spec, std::move(args), states, &shell, require_session_check());
  }
  Reply with_session(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    args["sessionToken"] = token;
    return call(name, std::move(args));
  }
  std::vector<fellgrove::LogEntry> lines() { return log->snapshot(); }

  // Every byte of every file under the product folder.
  std::string stored_bytes() const {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
  }

  PartnerTestSite site;
  fellgrove::testing::TempFolder folder;
  std::shared_ptr<fellgrove::StorageState> storage;
  std::shared_ptr<fellgrove::SecurityState> security = std::make_shared<fellgrove::SecurityState>();
  std::shared_ptr<fellgrove::LogState> log = std::make_shared<fellgrove::LogState>();
  RecordingShell shell;
  StateRegistry states;
  std::string token;
  std::string user_id;
};

}  // namespace solvenar::testing
