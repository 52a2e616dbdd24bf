// One week's page end to end: `load_seralune_week` through the dispatcher's road (session
// check, saved credentials, the partner request with its call records, the reply read into its
// record, the discussion and journal mirrors, the local syllabus, the reply written as JSON)
// against a loopback server answering a week of 200 comments (posts with nested replies) and
// 50 of the member's journal entries; beside it, a bare libcurl request for the same bytes in
// the same run. The interesting figure is the ratio of the two.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>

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
#include "security/local_login.hpp"
#include "security/security_state.hpp"
#include "security/storage_state_access.hpp"
#include "security/local_accounts.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "services/orlendel_wordpress_service/member_credentials.hpp"
#include "services/orlendel_wordpress_service/partner_request.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/storage_state.hpp"
#include "support/loopback_http_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using nlohmann::json;
constexpr const char* kCohort = "2026-september";

// 50 posts, each with a reply that has a reply that has a reply: 200 comments in all.
std::string week_reply() {
  json discussions = json::array();
  std::int64_t n = 0;
  auto comment = [&](const std::string& parent) {
    ++n;
    return json{{"id", "c-" + std::to_string(n)}, {"parentId", parent}, {"cohortId", kCohort}, {"weekNumber", 3},
                {"authorId", 3 + n % 5}, {"authorName", "Member " + std::to_string(n % 7)},
                {"authorAvatarUrl", "https://example.org/a/" + std::to_string(n % 7) + ".png"},
                {"body", "A thought on this week's lessons, number " + std::to_string(n) +
                             ", written at some length so the body is of a usual size for a discussion."},
                {"createdAt", 1789200000 + n}, {"replies", json::array()}};
  };
  for (int post = 0; post < 50; ++post) {
    json top = comment("");
    json first = comment(top["id"]);
    json second = comment(first["id"]);
    json third = comment(second["id"]);
    second["replies"].push_back(std::move(third));
    first["replies"].push_back(std::move(second));
    top["replies"].push_back(std::move(first));
    discussions.push_back(std::move(top));
  }
  json journals = json::array();
  for (int e = 1; e <= 50; ++e) {
    journals.push_back({{"id", "j-" + std::to_string(e)}, {"cohortId", kCohort}, {"weekNumber", 3},
                        {"lessonNumber", 11 + e % 4}, {"authorName", "Demo Student"},
                        {"body", "Journal entry " + std::to_string(e) + ": what the lesson opened today."},
                        {"emotion", "calm"}, {"audioDataUrl", ""}, {"audioFileId", ""}, {"isPublic", e % 2 == 0},
                        {"canEdit", true}, {"createdAt", 1789200000 + e}, {"updatedAt", 1789200000 + e}});
  }
  return json{{"discussions", discussions}, {"journals", journals}, {"resources", json::array()},
              {"completedLessonNumbers", {11, 12}}}
      .dump();
}

fellgrove::testing::LoopbackHttpServer& server() {
  static const std::string body = week_reply();
  static fellgrove::testing::LoopbackHttpServer instance([](const fellgrove::testing::RecordedRequest&) {
    fellgrove::testing::ScriptedResponse response;
    response.headers = {{"Content-Type", "application/json; charset=UTF-8"}};
    response.body = body;
    return response;
  });
  return instance;
}

// A product folder with the built-in journey data, a signed-in member with a saved partner
// sign-in, and the states the command takes.
struct Program {
  Program() {
    std::set<std::string> dims{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};
    storage = std::make_shared<fellgrove::StorageState>(folder.path(), std::nullopt, dims, fellgrove::StoreTypes{});
    (void)storage->initialize_storage();
    fellgrove::StorageStateAccess store(*storage);
    fellgrove::LocalAccountRequest account{"Ada", "ada@example.org", "", "local pass", std::nullopt,
                                           "human", std::nullopt, std::nullopt};
    (void)fellgrove::create_local_account(store, account, {}, fellgrove::Argon2Costs{64, 1, 1});
    fellgrove::ProductUserSettingsState definitions;
    auto session = *fellgrove::login_human_user(store, "ada@example.org", "local pass", definitions);
    (void)security->replace(session);
    token = session.session_token;
    (void)fellgrove::wordpress::save_member_credentials(store, session.user_id, session.master_key.span(), "demo",
                                                        "demo-pass");
    contract = std::make_shared<fellgrove::ProductBootContractState>(solvenar::product_boot_contract());
    (void)fellgrove::journey::ensure_journey_reference_seed(*storage, contract->contract().seed_records);
    registry = std::make_shared<fellgrove::api::ApiEndpointRegistry>(
        *fellgrove::api::embedded_api_endpoint_registry(server().url("")));
    states.manage<fellgrove::StorageState>(std::string(solvenar::state_key::storage), storage);
    states.manage<fellgrove::wordpress::PartnerClient>(
        std::string(solvenar::state_key::journal_http),
        std::make_shared<fellgrove::wordpress::PartnerClient>(fellgrove::wordpress::PartnerClient{
            *fellgrove::http::HttpClient::create(), fellgrove::api::api_endpoint_lookup(*registry),
            *fellgrove::partner_site_from_address(server().url(""))}));
    states.manage<fellgrove::SecurityState>(std::string(solvenar::state_key::security), security);
    states.manage<fellgrove::ProductBootContractState>(std::string(solvenar::state_key::product_boot_contract),
                                                        contract);
    states.manage<fellgrove::LogState>(std::string(solvenar::state_key::log), log);
  }

  fellgrove::testing::TempFolder folder;
  std::shared_ptr<fellgrove::StorageState> storage;
  std::shared_ptr<fellgrove::SecurityState> security = std::make_shared<fellgrove::SecurityState>();
  std::shared_ptr<fellgrove::LogState> log = std::make_shared<fellgrove::LogState>();
  std::shared_ptr<fellgrove::ProductBootContractState> contract;
  std::shared_ptr<fellgrove::api::ApiEndpointRegistry> registry;
  solvenar::StateRegistry states;
  std::string token;
};

void BM_LoadWeekThroughTheDispatcher(benchmark::State& state) {
  Program program;
  const solvenar::CommandSpec* spec = solvenar::command_registry().find("load_seralune_week");
  const auto check = solvenar::require_session_check();
  for (auto _ : state) {
    solvenar::Reply reply = solvenar::run_command(
        *spec, json{{"sessionToken", program.token}, {"cohortId", kCohort}, {"weekNumber", 3}}, program.states,
        nullptr, check);
    if (!reply.ok) state.SkipWithError(reply.body.c_str());
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_LoadWeekThroughTheDispatcher)->UseRealTime()->Unit(benchmark::kMillisecond);

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void BM_BareRequestOfTheSameBytes(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  const std::string url = server().url("/wp-json/orl/v1/app/journey/week?cohort_id=2026-september&week_number=3");
  curl_slist* headers = curl_slist_append(nullptr, "X-Orlendel-Authorization: Basic ZGVtbzpkZW1vLXBhc3M=");
  for (auto _ : state) {
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(body);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_BareRequestOfTheSameBytes)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
