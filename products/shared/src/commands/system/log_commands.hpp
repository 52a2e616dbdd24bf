#pragma once
// The page's two roads into the back end's log: frontend_log writes one "[UI] " line at the
// level the page names, get_system_logs_public answers a snapshot of the whole ring. Neither
// checks a session nor writes a timing line.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_call.hpp"
#include "log/log_state.hpp"

namespace solvenar {

// "error" -> error; "warn" or "warning" -> warning; anything else (also " error") -> info.
// ASCII letters are compared without case; nothing is trimmed.
fellgrove::LogLevel parse_log_level(std::string_view level);

std::string format_ui_log_line(std::string_view message);

// The entry as the page receives it: {"timestamp", "level", "message"} in this order.
nlohmann::ordered_json log_entry_value(const fellgrove::LogEntry& entry);

// The arguments frontend_log reads.
namespace log_args {
inline constexpr TextArg kLevel{"level"};
inline constexpr TextArg kMessage{"message"};
}  // namespace log_args

CommandResult frontend_log(CommandCall& call);
CommandResult get_system_logs_public(CommandCall& call);

}  // namespace solvenar
