/*
 * Two command bodies that stand between the page and the settings service, with the table rows
 * that register them. Each body takes its state objects from the call first and returns the error
 * at once when a lookup fails. It then hands the session's user id and master key to the service,
 * whose own failure is passed on the same way. Reading turns the returned map into JSON text by
 * hand; a successful write answers null.
 */
#include "commands/settings/user_settings_commands.hpp"

#include "services/settings_service/user_settings_service.hpp"
#include "storage/storage_state.hpp"
#include "support/json_append.hpp"

namespace solvenar {
namespace {

constexpr std::string_view kReadStates[] = {state_key::storage, state_key::security, state_key::log};
// Adds product_user_settings to the read list, because update_user_setting looks up the setting
// definitions there and get_user_settings does not.
constexpr std::string_view kWriteStates[] = {state_key::storage, state_key::security,
                                             state_key::product_user_settings, state_key::log};
constexpr TextArg kSettingName{"settingName"};
constexpr TextArg kSettingValue{"settingValue"};
constexpr ArgSpec kWriteArgs[] = {kSessionToken, kSettingName, kSettingValue};

constexpr CommandSpec kUserSettingsCommands[] = {
    {.name = "get_user_settings", .states = kReadStates, .args = kSessionOnlyArgs, .session = true,
     .label = "Backend: get user settings", .body = get_user_settings},
    {.name = "update_user_setting", .states = kWriteStates, .args = kWriteArgs, .session = true,
     .label = "Backend: update user setting '{settingName}'", .body = update_user_setting},
};

}  // namespace

CommandResult get_user_settings(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  fellgrove::ElementStoreAccess& store = **storage;
  const SessionCopy& session = call.session();
  auto settings = fellgrove::list_user_settings(store, session.user_id, session.master_key.span());
  if (!settings) return command_error(settings.error());
  // Written straight from the map, in its order, as a JSON value of it would be written.
  std::string reply = "{";
  for (const auto& [name, value] : *settings) {
    // The reply starts as "{", so a length above 1 means a pair is already in it. The first pair
    // gets no comma, and an empty map gives "{}".
    if (reply.size() > 1) reply += ',';
    fellgrove::json::append_json_string(reply, name);
    reply += ':';
    fellgrove::json::append_json_string(reply, value);
  }
  reply += '}';
  return JsonText{std::move(reply)};
}

CommandResult update_user_setting(CommandCall& call) {
  auto storage = call.state<fellgrove::StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto definitions = call.state<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
  if (!definitions) return command_error(definitions.error());
  fellgrove::ElementStoreAccess& store = **storage;
  const SessionCopy& session = call.session();
  // `written` is declared in the condition so that its error can still be read inside the failure
  // branch.
  if (auto written = fellgrove::set_user_setting(store, **definitions, session.user_id, session.master_key.span(),
                                                 call[kSettingName], call[kSettingValue]);
      !written) {
    return command_error(written.error());
  }
  return nullptr;
}

std::span<const CommandSpec> user_settings_commands() { return kUserSettingsCommands; }

}  // namespace solvenar
