#pragma once
// What the partner command benchmarks share: a product folder with the built-in journey data, a
// signed-in member with a saved partner sign-in, the states a journey command takes (the HTTP
// state configured for a loopback server), a run of one command through the dispatcher's road,
// and a bare libcurl GET of the same address for the figure beside it.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "boot/product_boot_contract_state.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "commands/state_registry.hpp"
#include "config/app_config.hpp"
#include "journey/reference_seed.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "log/log_state.hpp"
#include "security/local_accounts.hpp"
#include "security/local_login.hpp"
#include "security/security_state.hpp"
#include "services/api_layer/http/http_client.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "security/member_credentials.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/storage_state.hpp"
#include "support/configured_partner_site.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::bench {

struct PartnerBenchProgram {
  // `login` and `password`: the member's saved partner sign-in.
  explicit PartnerBenchProgram(const std::string& site, std::string_view login = "demo",
                               std::string_view password = "demo-pass") {
    std::set<std::string> dims{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};
    storage = std::make_shared<fellgrove::StorageState>(folder.path(), std::nullopt, dims, fellgrove::StoreTypes{});
    (void)storage->initialize_storage();
    fellgrove::ElementStoreAccess& store = *storage;
    fellgrove::LocalAccountRequest account{"Ada", "ada@example.org", "", "local pass", std::nullopt,
                                           "human", std::nullopt, std::nullopt};
    (void)fellgrove::create_local_account(store, account, {}, fellgrove::Argon2Costs{64, 1, 1});
    fellgrove::ProductUserSettingsState definitions;
    auto session = *fellgrove::login_human_user(store, "ada@example.org", "local pass", definitions);
    (void)security->replace(session);
    token = session.session_token;
    (void)fellgrove::wordpress::save_member_credentials(store, session.user_id, session.master_key.span(), login,
                                                        password);
    contract = std::make_shared<fellgrove::ProductBootContractState>(solvenar::product_boot_contract());
    (void)fellgrove::journey::ensure_journey_reference_seed(*storage, contract->contract().seed_records);
    states.manage<fellgrove::StorageState>(std::string(state_key::storage), storage);
    states.manage<fellgrove::wordpress::PartnerSiteState>(std::string(state_key::partner_site),
                                                          *fellgrove::testing::configured_partner_site(site));
    states.manage<fellgrove::SecurityState>(std::string(state_key::security), security);
    states.manage<fellgrove::ProductBootContractState>(std::string(state_key::product_boot_contract), contract);
    states.manage<fellgrove::LogState>(std::string(state_key::log), log);
  }

  // Runs `command` with `args` (the session token added) once per iteration.
  void run(benchmark::State& state, std::string_view command, nlohmann::json args) {
    const CommandSpec* spec = command_registry().find(command);
    const auto check = require_session_check();
    args["sessionToken"] = token;
    for (auto _ : state) {
      Reply reply = run_command(*spec, args, states, nullptr, check);
      if (!reply.ok) state.SkipWithError(reply.body.c_str());
      benchmark::DoNotOptimize(reply);
    }
  }

  fellgrove::testing::TempFolder folder;
  std::shared_ptr<fellgrove::StorageState> storage;
  std::shared_ptr<fellgrove::SecurityState> security = std::make_shared<fellgrove::SecurityState>();
  std::shared_ptr<fellgrove::LogState> log = std::make_shared<fellgrove::LogState>();
  std::shared_ptr<fellgrove::ProductBootContractState> contract;
  StateRegistry states;
  std::string token;
};

inline size_t collect_body(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Bare GETs with the partner sign-in header, on one reused handle, read as the program's HTTP
// client reads a reply: HTTP/1.1 on a kept connection, through a receive buffer of its size, the
// body appended to one text.
class BareClient {
 public:
  BareClient() : easy_(curl_easy_init()) {
    headers_ = curl_slist_append(nullptr, "X-Orlendel-Authorization: Basic ZGVtbzpkZW1vLXBhc3M=");
  }
  ~BareClient() {
    curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
  }
  BareClient(const BareClient&) = delete;
  BareClient& operator=(const BareClient&) = delete;

  // The body, or none when the request failed.
  std::optional<std::string> get(const std::string& url) {
    std::string body;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, fellgrove::http::kReceiveBufferBytes);
    if (curl_easy_perform(easy_) != CURLE_OK) return std::nullopt;
    return body;
  }

 private:
  CURL* easy_;
  curl_slist* headers_;
};

// A bare GET of `url` per iteration.
inline void bare_get(benchmark::State& state, const std::string& url) {
  BareClient client;
  for (auto _ : state) {
    auto body = client.get(url);
    if (!body) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(body);
  }
}

}  // namespace solvenar::bench
