#pragma once
// System commands that serve the program as a whole: graceful_shutdown (ends the program with
// exit code 0) and the two native voice-recording commands, which only a mobile build offers and
// which therefore always fail here.

#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_call.hpp"

namespace solvenar {

inline constexpr std::string_view kNativeVoiceRecordingUnavailable =
    "Native journal voice recording is only available on iOS";

CommandResult graceful_shutdown(CommandCall& call);
CommandResult start_ios_journal_voice_recording(CommandCall& call);
CommandResult stop_ios_journal_voice_recording(CommandCall& call);

}  // namespace solvenar
