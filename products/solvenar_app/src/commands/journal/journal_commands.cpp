/*
 * The table entry leads to load_solvenar_app_journal, which awaits refresh_journal for the whole
 * job. That coroutine gathers the storage, the sign-in, the log and an open partner call in turn,
 * and the first one that fails ends the command with its error. One awaited load then does the
 * network and cache work, and its outcome becomes up to two warnings and the JSON answer.
 */
#include "commands/journal/journal_commands.hpp"

#include <fmt/format.h>

#include "commands/partner/partner_calls.hpp"
#include "commands/partner/partner_command_frame.hpp"
#include "log/log_state.hpp"
#include "services/orlendel_journal_service/partner_journal.hpp"
#include "support/text.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;

constexpr CommandSpec kJournalCommands[] = {
    {.name = "load_solvenar_app_journal", .states = kPartnerCommandStates, .args = kSessionOnlyArgs, .session = true,
     .label = "Refresh Solvenar App journal Elements", .async_body = load_solvenar_app_journal},
};

asio::awaitable<CommandResult> refresh_journal(CommandCall& call) {
  auto start = start_partner_command(call, {.needs_credentials_to = "load the journal"});
  if (!start) co_return command_error(std::move(start.error()));
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) co_return command_error(log.error());
  fellgrove::StorageState& storage = *start->storage;
  auto opening = open_partner_call(call, storage);
  if (!opening) co_return command_error(opening.error());

  // The credential is moved out of start, so start->sign_in must not be read after this line. Only
  // the email and password go on into the login.
  fellgrove::SavedCredential credential = std::move(*start->sign_in);
  fellgrove::journal::SavedPartnerLogin login{std::move(credential.email), std::move(credential.password)};
  auto outcome = co_await fellgrove::journal::load_partner_journal(storage, **log, std::move(opening->client),
                                                                   std::move(opening->context), std::move(login));
  if (!outcome) co_return command_error(outcome.error());

  // Both warnings follow the command's timing line.
  if (outcome->using_cached_content) {
    call.log_after_timing(LogLevel::Warning, "Solvenar App journal refresh was unavailable; using cached Elements");
  }
  // However many images failed, one warning is logged: the count and the first error. Escaping
  // runs on the finished text, so control characters inside that error are covered too. Failed
  // images do not fail the command.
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

std::span<const CommandSpec> journal_commands() { return kJournalCommands; }

}  // namespace solvenar
