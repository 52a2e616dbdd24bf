// A member's mix of commands for a fixed count of rounds, against the stand-in partner site (its
// demo community, plain HTTP on loopback): feed, week, messages, members, settings, annotations,
// a book search, and a sign-out and sign-in, each through the dispatcher's road. Every partner
// call leaves its two call records; the daily upkeep's pass runs every few rounds with a small
// cap, so the cap is reached early in the run.
//
// What it shows, as counters: the lowest resident memory of the second quarter of the rounds and
// of the last (a program that keeps what it no longer needs grows between them; the goal is
// within 10 %), and the store's file size (with its log) at the end of the second quarter and at
// the end (flat once the cap is reached). The time column is incidental.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/partner_bench_program.hpp"
#include "commands/command_spec.hpp"
#include "partner_site.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/call_record_pruning.hpp"
#include "support/resident_memory.hpp"
#include "support/time.hpp"

namespace {

using nlohmann::json;
using solvenar::partner_site::kCurrentCohort;

constexpr std::size_t kRounds = 800;
constexpr std::size_t kRoundsPerPass = 20;
constexpr fellgrove::CallRecordLimits kSmallCap{std::chrono::hours(24 * 90), 300};

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

std::size_t store_bytes(const std::filesystem::path& database) {
  std::error_code ec;
  std::size_t bytes = 0;
  for (const char* suffix : {"", "-wal"}) {
    const auto size = std::filesystem::file_size(database.string() + suffix, ec);
    if (!ec) bytes += static_cast<std::size_t>(size);
  }
  return bytes;
}

class MemberMix {
 public:
  explicit MemberMix(const std::string& site)
      : program_(site, solvenar::partner_site::kStudentLogin, solvenar::partner_site::kStudentPassword) {
    // The sign-in reads the settings definitions.
    program_.states.manage<fellgrove::ProductUserSettingsState>(
        std::string(solvenar::state_key::product_user_settings),
        std::make_shared<fellgrove::ProductUserSettingsState>(program_.contract->contract().setting_definitions));
  }

  // One round of the mix; false when a command failed (its text in `failure`).
  bool round(std::string& failure) {
    const json cohort = {{"cohortId", kCurrentCohort}};
    const std::pair<const char*, json> commands[] = {
        {"load_seralune_feed", {{"cohortId", kCurrentCohort}, {"limit", 20}}},
        {"load_seralune_week", {{"cohortId", kCurrentCohort}, {"weekNumber", 1}}},
        {"load_seralune_messages", cohort},
        {"load_seralune_members", cohort},
        {"get_user_settings", json::object()},
        {"list_acim_annotations", json::object()},
        {"search_acim_sections", {{"query", "peace"}, {"books", json::array()}}},
    };
    for (const auto& [name, args] : commands) {
      if (!call(name, args, failure)) return false;
    }
    if (!call("logout_local_user", json::object(), failure)) return false;
    return sign_in(failure);
  }

  fellgrove::StorageState& store() { return *program_.storage; }

 private:
  bool call(std::string_view name, json args, std::string& failure) {
    const solvenar::CommandSpec* spec = solvenar::command_registry().find(name);
    args["sessionToken"] = program_.token;
    solvenar::Reply reply = solvenar::run_command(*spec, std::move(args), program_.states, nullptr, check_);
    if (!reply.ok) failure = std::string(name) + ": " + reply.body;
    return reply.ok;
  }

  bool sign_in(std::string& failure) {
    const solvenar::CommandSpec* spec = solvenar::command_registry().find("login_local_user");
    solvenar::Reply reply = solvenar::run_command(
        *spec, {{"email", "ada@example.org"}, {"password", "local pass"}}, program_.states, nullptr, check_);
    // The reply is the new session's token.
    const json token = json::parse(reply.body, nullptr, false);
    if (!reply.ok || !token.is_string()) {
      failure = "login_local_user: " + reply.body;
      return false;
    }
    program_.token = token.get<std::string>();
    return true;
  }

  solvenar::bench::PartnerBenchProgram program_;
  solvenar::SessionCheck check_ = solvenar::require_session_check();
};

void BM_MemberMixResidentAndStoreSize(benchmark::State& state) {
  solvenar::partner_site::PartnerSite site({.tls = false, .port = 0, .demo = true, .on_request = {}});
  MemberMix mix(site.base_url());
  std::vector<std::size_t> resident;
  std::size_t store_at_half = 0;
  for (auto _ : state) {
    std::string failure;
    for (std::size_t i = 0; i < kRounds; ++i) {
      if (!mix.round(failure)) {
        state.SkipWithError(failure.c_str());
        return;
      }
      if ((i + 1) % kRoundsPerPass == 0) {
        auto pruned = fellgrove::prune_call_records(mix.store(), fellgrove::timefmt::now(), kSmallCap);
        if (!pruned) state.SkipWithError("the call records could not be pruned");
      }
      resident.push_back(fellgrove::testing::proc_status_bytes("VmRSS").value_or(0));
      if (i + 1 == kRounds / 2) store_at_half = store_bytes(mix.store().database_path());
    }
  }
  const std::size_t quarter = resident.size() / 4;
  const auto lowest = [&](std::size_t q) {
    return *std::min_element(resident.begin() + static_cast<std::ptrdiff_t>(q * quarter),
                             resident.begin() + static_cast<std::ptrdiff_t>((q + 1) * quarter));
  };
  state.counters["rss_q2_min_MiB"] = mib(lowest(1));
  state.counters["rss_q4_min_MiB"] = mib(lowest(3));
  state.counters["rss_q4_over_q2"] = static_cast<double>(lowest(3)) / static_cast<double>(lowest(1));
  state.counters["store_half_MiB"] = mib(store_at_half);
  state.counters["store_end_MiB"] = mib(store_bytes(mix.store().database_path()));
}

BENCHMARK(BM_MemberMixResidentAndStoreSize)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
