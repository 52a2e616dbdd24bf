#pragma once
// The bridge from the in-memory log to the pages: every appended entry is pushed as the event
// "system_log" with the payload {timestamp, level, message}. Emit failures are ignored (logging
// them would append again and call the bridge again).

#include <memory>

#include "commands/shell_handle.hpp"
#include "log/log_state.hpp"

namespace solvenar {

inline constexpr std::string_view kSystemLogEvent = "system_log";

// Installs the bridge as the log's listener, replacing any earlier one; a poisoned listener lock
// leaves the bridge off without an error.
void attach_log_listener(fellgrove::LogState& log, ShellHandle* app);

void emit_system_log(ShellHandle& app, const fellgrove::LogEntry& entry);

}  // namespace solvenar
