#pragma once
// The interview room from the interface: start_interview_room and stop_interview_room open and
// close the room; poll_interview_signals takes the messages waiting for "host" or "guest";
// send_interview_signal queues one; save_interview_recording_chunk appends recorded media to the
// call's file of a track. None takes a session token or writes a timing line (the host page is
// part of the program and trusted); every call may run beside the others.

#include <span>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"

namespace solvenar {

std::span<const CommandSpec> interview_commands();

}  // namespace solvenar
