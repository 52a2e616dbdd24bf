#pragma once
// Opening and closing the interview room. A start while a room runs answers that room and
// changes nothing; otherwise it empties both mailboxes, opens the listener, draws the room code,
// names the call, its join URL and its recordings folder (created), starts the room's server,
// stores the room and logs "Solvenar App Interview room started at <join URL>", all while holding
// the state lock. A stop takes the room out and empties both mailboxes under the lock, then ends
// the room's server (the port is closed when it returns).

#include <expected>
#include <memory>
#include <string>

#include "commands/interview/interview_state.hpp"
#include "log/log_state.hpp"

namespace solvenar::interview {

std::expected<InterviewRoomInfo, std::string> start_interview_room(const std::shared_ptr<InterviewState>& state,
                                                                   const std::shared_ptr<fellgrove::LogState>& log);
std::expected<void, std::string> stop_interview_room(InterviewState& state);

}  // namespace solvenar::interview
