/*
 * Forwards log entries to the shell as events, through a listener on the log.
 */
#include "lib/log_bridge.hpp"

#include "commands/system/log_commands.hpp"

namespace solvenar {

void emit_system_log(ShellHandle& app, const fellgrove::LogEntry& entry) {
  app.emit(kSystemLogEvent, log_entry_value(entry));
}

// With a null app any earlier listener stays; otherwise the listener keeps the raw pointer, so the
// shell must outlive it.
void attach_log_listener(fellgrove::LogState& log, ShellHandle* app) {
  if (app == nullptr) return;
  (void)log.set_listener([app](const fellgrove::LogEntry& entry) { emit_system_log(*app, entry); });
}

}  // namespace solvenar
