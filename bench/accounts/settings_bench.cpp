// Listing a signed-in user's settings, as get_user_settings does below the command layer, and the
// parts of its cost: reading the user's setting rows from the store, and opening every row's
// sealed blob under the master key. What is left of the whole is reading the opened payloads.
// The store is a real one in its own folder; the account has the built-in default settings.

#include <benchmark/benchmark.h>

#include "security/local_accounts.hpp"
#include "security/local_login.hpp"
#include "storage/master_key_cipher.hpp"
#include "security/tests/store_fixture.hpp"
#include "services/settings_service/user_setting_elements.hpp"
#include "services/settings_service/user_settings_service.hpp"

namespace fellgrove {
namespace {

// Low derivation costs: only the listing is measured, the login runs once.
constexpr Argon2Costs kCheapCosts{.m_cost = 8, .t_cost = 1, .p_cost = 1};

struct SignedIn {
  testing::TempStore store;
  ProductUserSettingsState settings;
  LocalSession session;
};

std::unique_ptr<SignedIn> sign_in(benchmark::State& state) {
  auto signed_in = std::make_unique<SignedIn>();
  LocalAccountRequest request;
  request.name = "Bench";
  request.email = "bench@example.org";
  request.password = "bench-password";
  if (!create_local_account(signed_in->store.access(), request, {}, kCheapCosts)) {
    state.SkipWithError("account creation failed");
    return nullptr;
  }
  auto session = login_human_user(signed_in->store.access(), "bench@example.org", "bench-password",
                                  signed_in->settings);
  if (!session) {
    state.SkipWithError("login failed");
    return nullptr;
  }
  signed_in->session = std::move(*session);
  return signed_in;
}

void BM_ListUserSettings(benchmark::State& state) {
  auto signed_in = sign_in(state);
  if (!signed_in) return;
  for (auto _ : state) {
    auto listed = list_user_settings(signed_in->store.access(), signed_in->session.user_id,
                                     signed_in->session.master_key.span());
    if (!listed || listed->empty()) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_ListUserSettings)->UseRealTime();

void BM_SettingRowsRead(benchmark::State& state) {
  auto signed_in = sign_in(state);
  if (!signed_in) return;
  for (auto _ : state) {
    auto rows = signed_in->store.storage().list_elements_by_owner_and_type(signed_in->session.user_id,
                                                                           kUserSettingType);
    if (!rows || rows->empty()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_SettingRowsRead)->UseRealTime();

void BM_SettingRowsOpen(benchmark::State& state) {
  auto signed_in = sign_in(state);
  if (!signed_in) return;
  auto rows = signed_in->store.storage().list_elements_by_owner_and_type(signed_in->session.user_id,
                                                                         kUserSettingType);
  if (!rows || rows->empty()) {
    state.SkipWithError("read failed");
    return;
  }
  state.counters["rows"] = static_cast<double>(rows->size());
  for (auto _ : state) {
    for (const Element& row : *rows) {
      auto opened = decrypt_with_master_key(signed_in->session.master_key.span(), *row.element_data_blob);
      if (!opened) state.SkipWithError("open failed");
      benchmark::DoNotOptimize(opened);
    }
  }
}
BENCHMARK(BM_SettingRowsOpen)->UseRealTime();

}  // namespace
}  // namespace fellgrove
