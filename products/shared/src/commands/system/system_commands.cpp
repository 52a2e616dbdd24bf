/*
 * A constant table ties each shared system command's name to its body, with states, arguments and
 * a label where the command has them.
 */
#include "commands/system/system_commands.hpp"

#include "commands/system/log_commands.hpp"
#include "commands/system/program_commands.hpp"

namespace solvenar {
namespace {

constexpr std::string_view kLog[] = {state_key::log};
constexpr ArgSpec kFrontendLogArgs[] = {log_args::kLevel, log_args::kMessage};

// Designated initializers must keep the member order of CommandSpec; a field left out takes its
// default.
constexpr CommandSpec kSharedSystemCommands[] = {
    {.name = "frontend_log", .states = kLog, .args = kFrontendLogArgs, .body = frontend_log},
    {.name = "get_system_logs_public", .states = kLog, .body = get_system_logs_public},
    {.name = "graceful_shutdown", .body = graceful_shutdown},
    {.name = "start_ios_journal_voice_recording", .states = kLog,
     .label = "Start iOS journal voice recording", .body = start_ios_journal_voice_recording},
    {.name = "stop_ios_journal_voice_recording", .states = kLog,
     .label = "Stop iOS journal voice recording", .body = stop_ios_journal_voice_recording},
};

}  // namespace

// The span points at an array with static storage, so it stays valid after the call.
std::span<const CommandSpec> shared_system_commands() { return kSharedSystemCommands; }

}  // namespace solvenar
