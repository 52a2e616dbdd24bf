#include "commands/system/program_commands.hpp"

namespace solvenar {

CommandResult graceful_shutdown(CommandCall& call) {
  if (call.shell() != nullptr) call.shell()->exit(0);
  return nullptr;
}

// A plain text without a kind prefix: the page shows it as it stands.
CommandResult start_ios_journal_voice_recording(CommandCall&) {
  return command_error(std::string(kNativeVoiceRecordingUnavailable));
}

CommandResult stop_ios_journal_voice_recording(CommandCall&) {
  return command_error(std::string(kNativeVoiceRecordingUnavailable));
}

}  // namespace solvenar
