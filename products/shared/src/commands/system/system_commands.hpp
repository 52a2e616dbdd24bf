#pragma once
// The registry rows of the system commands shared by the maker's products: frontend_log,
// get_system_logs_public, graceful_shutdown, start_ios_journal_voice_recording and
// stop_ios_journal_voice_recording.

#include <span>

#include "commands/command_spec.hpp"

namespace solvenar {

std::span<const CommandSpec> shared_system_commands();

}  // namespace solvenar
