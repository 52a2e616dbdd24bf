/*
 * Lets the page write to and read from one shared log state. A written line gets its level from
 * parse_log_level and its prefix from format_ui_log_line before it is appended; reading takes one
 * snapshot and converts it entry by entry.
 */
#include "commands/system/log_commands.hpp"

#include "support/text.hpp"

namespace solvenar {

using fellgrove::LogLevel;

LogLevel parse_log_level(std::string_view level) {
  const std::string lower = fellgrove::text::ascii_lowercase(level);
  if (lower == "error") return LogLevel::Error;
  if (lower == "warn" || lower == "warning") return LogLevel::Warning;
  // An unknown level name is not rejected, so a misspelt level still leaves its line in the log.
  return LogLevel::Info;
}

std::string format_ui_log_line(std::string_view message) { return "[UI] " + std::string(message); }

nlohmann::ordered_json log_entry_value(const fellgrove::LogEntry& entry) {
  nlohmann::ordered_json v;
  v["timestamp"] = entry.timestamp;
  v["level"] = fellgrove::log_level_text(entry.level);
  v["message"] = entry.message;
  return v;
}

CommandResult frontend_log(CommandCall& call) {
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) return command_error(log.error());
  fellgrove::append_log(**log, parse_log_level(call[log_args::kLevel]), format_ui_log_line(call[log_args::kMessage]));
  return nullptr;
}

CommandResult get_system_logs_public(CommandCall& call) {
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) return command_error(log.error());
  // Made an array explicitly, so that an empty log answers [] and not null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& entry : fellgrove::log_snapshot(**log)) list.push_back(log_entry_value(entry));
  return list;
}

}  // namespace solvenar
