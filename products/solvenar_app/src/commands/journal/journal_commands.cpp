#include "commands/journal/journal_commands.hpp"

#include <fmt/format.h>

#include "commands/membership/partner_calls.hpp"
#include "services/api_layer/store/store_call_record_sink.hpp"
#include "log/log_state.hpp"
#include "security/cloud_credentials.hpp"
#include "security/storage_state_access.hpp"
#include "services/orlendel_journal_service/partner_journal.hpp"
#include "support/text.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;

constexpr std::string_view kStates[] = {state_key::storage, state_key::security, state_key::journal_http,
                                        state_key::log};
constexpr ArgSpec kArgs[] = {{"sessionToken", ArgType::Text}};
constexpr CommandSpec kRows[] = {
    {.name = "load_solvenar_app_journal", .states = kStates, .args = kArgs, .session = true,
     .label = "Refresh Solvenar App journal Elements", .async_body = load_solvenar_app_journal},
};

asio::awaitable<CommandResult> refresh_journal(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) co_return command_error(storage.error());
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) co_return command_error(log.error());
  fellgrove::StorageStateAccess store(**storage);
  auto saved = fellgrove::get_cloud_credentials(store, call.session().user_id, call.session().master_key.span(),
                                                fellgrove::kPartnerCredentialProvider);
  if (!saved) co_return command_error(saved.error());
  if (!saved->has_value()) co_return command_error("Saved WordPress credentials are required to load the journal");
  auto client = partner_client_of(call);
  if (!client) co_return command_error(client.error());

  fellgrove::SavedCredential credential = std::move(**saved);
  fellgrove::api::StoreApiCallRecordSink records(**storage);
  // Named, not braced in the co_await: GCC 12 destroys such temporaries twice.
  fellgrove::api::ApiCallContext context{&records, call.session().user_id};
  fellgrove::journal::SavedPartnerLogin login{std::move(credential.email), std::move(credential.password)};
  auto outcome = co_await fellgrove::journal::load_partner_journal(**storage, **log, std::move(*client),
                                                                   std::move(context), std::move(login));
  if (!outcome) co_return command_error(outcome.error());

  // Both warnings follow the command's timing line.
  if (outcome->using_cached_content) {
    call.log_after_timing(LogLevel::Warning, "Solvenar App journal refresh was unavailable; using cached Elements");
  }
  if (!outcome->image_cache_failures.empty()) {
    call.log_after_timing(
        LogLevel::Warning,
        fellgrove::text::escape_control_chars(fmt::format(
            "Could not cache {} Solvenar App featured image(s); fallback artwork will be used where needed. "
            "First error: {}",
            outcome->image_cache_failures.size(), outcome->image_cache_failures.front())));
  }
  co_return fellgrove::journal::journal_reply_json({std::move(outcome->entries), outcome->using_cached_content});
}

}  // namespace

asio::awaitable<CommandResult> load_solvenar_app_journal(CommandCall& call) { co_return co_await refresh_journal(call); }

std::span<const CommandSpec> journal_commands() { return kRows; }

}  // namespace solvenar
