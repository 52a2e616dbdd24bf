#pragma once
// The seven reader commands. Each takes its arguments by key from the call's JSON object (a
// refusal runs nothing and logs nothing), notes the start and its activity label, checks the
// session, calls one reader service with the session copy's user id and master key, wipes the
// key, appends exactly one timing line and answers the reply's compact JSON text or one error
// text. `open_acim_section` also records the section in the user setting "LastACIMLocation".
//
// The commands hold no lock across their steps and keep no state; every call works on its own
// session copy, so any number of calls may run at once.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "boot/seed_record.hpp"
#include "log/log_state.hpp"
#include "security/security_state.hpp"
#include "services/settings_service/product_user_settings_state.hpp"
#include "storage/storage_state.hpp"

namespace solvenar {

// The managed states a reader command may take, borrowed for one call.
struct ReaderStates {
  fellgrove::StorageState& storage;
  fellgrove::SecurityState& security;
  fellgrove::LogState& log;
  std::span<const fellgrove::SeedRecord> seed_records;            // productBootContractState's seed list
  fellgrove::ProductUserSettingsState* user_settings = nullptr;  // productUserSettingsState
};

// The reply text (compact JSON) or the error text, exactly as the interface receives it.
using ReaderReply = std::expected<std::string, std::string>;

ReaderReply load_acim_catalog(ReaderStates& states, const nlohmann::json& args);
ReaderReply open_acim_section(ReaderStates& states, const nlohmann::json& args);
ReaderReply set_acim_section_state(ReaderStates& states, const nlohmann::json& args);
ReaderReply search_acim_sections(ReaderStates& states, const nlohmann::json& args);
ReaderReply list_acim_annotations(ReaderStates& states, const nlohmann::json& args);
ReaderReply save_acim_annotation(ReaderStates& states, const nlohmann::json& args);
ReaderReply delete_acim_annotation(ReaderStates& states, const nlohmann::json& args);

// The reply of load_solvenar_app_catalog (no session, no timing line).
ReaderReply load_solvenar_app_catalog(fellgrove::StorageState& storage,
                                      std::span<const fellgrove::SeedRecord> seed_records);

}  // namespace solvenar
