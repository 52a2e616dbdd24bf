/*
 * Connects the interface's commands to the interview room. Each body fetches its shared state from
 * the call, hands the arguments to a function of the interview namespace and turns the outcome
 * into a command result, with a refusal becoming an error text. The table near the end ties each
 * name to its body, the states it uses and the arguments it reads.
 */
#include "commands/interview/interview_commands.hpp"

#include <cstdint>
#include <vector>

#include "commands/interview/interview_room.hpp"
#include "commands/interview/interview_server.hpp"
#include "commands/interview/interview_state.hpp"
#include "commands/interview/recording_chunks.hpp"
#include "log/log_state.hpp"
#include "support/json_text.hpp"

namespace solvenar {
namespace {

using interview::InterviewState;

// Each constant serves twice: in an argument list of the table below and as the key a body reads
// with, so the name and the kind of value cannot differ between the two.
constexpr TextArg kPeer{"peer"};
constexpr TextArg kTarget{"target"};
constexpr AnyArg kPayload{"payload"};
constexpr TextArg kCallId{"callId"};
constexpr TextArg kTrack{"track"};
constexpr ByteListArg kChunk{"chunk"};

// The program's own requests carry no room code, so only these refusals reach it.
std::string refusal_text(interview::MailboxRefusal refusal) {
  // There is no default case, so a compiler that checks switches over enums can point out a newly
  // added refusal. Code and Peer leave the switch and share the text after it.
  switch (refusal) {
    case interview::MailboxRefusal::State: return std::string(interview::kStatePoisonedText);
    case interview::MailboxRefusal::Full: return std::string(interview::kMailboxFullText);
    case interview::MailboxRefusal::Code:
    case interview::MailboxRefusal::Peer: break;
  }
  return std::string(interview::kUnknownPeerText);
}

CommandResult start_room(CommandCall& call) {
  auto state = call.state<InterviewState>(state_key::interview);
  if (!state) return command_error(state.error());
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) return command_error(log.error());
  // The start is given the shared pointer itself, while the other bodies pass the state it points
  // to.
  auto info = interview::start_interview_room(*state, *log);
  if (!info) return command_error(std::move(info.error()));
  return JsonText{interview::serialize_interview_room_info(*info)};
}

CommandResult stop_room(CommandCall& call) {
  auto state = call.state<InterviewState>(state_key::interview);
  if (!state) return command_error(state.error());
  if (auto stopped = interview::stop_interview_room(**state); !stopped) return command_error(std::move(stopped.error()));
  // A null result reaches the caller as the JSON text "null".
  return nullptr;
}

CommandResult poll_signals(CommandCall& call) {
  auto state = call.state<InterviewState>(state_key::interview);
  if (!state) return command_error(state.error());
  // The empty optional stands where a room code would go: this caller has none to show.
  auto messages = interview::take_peer_messages(**state, call[kPeer], std::nullopt);
  if (!messages) return command_error(refusal_text(messages.error()));
  return JsonText{interview::messages_json(std::move(*messages))};
}

CommandResult send_signal(CommandCall& call) {
  auto state = call.state<InterviewState>(state_key::interview);
  if (!state) return command_error(state.error());
  const nlohmann::json& payload = call[kPayload];
  // The size handed over with the message is that of its JSON text in bytes, so the string "kept"
  // counts 6 with its quotes.
  const std::size_t bytes = fellgrove::json::canonical_json(payload).size();
  auto queued = interview::queue_peer_message(**state, call[kTarget], payload, bytes, std::nullopt);
  if (!queued) return command_error(refusal_text(queued.error()));
  return nullptr;
}

CommandResult save_chunk(CommandCall& call) {
  auto state = call.state<InterviewState>(state_key::interview);
  if (!state) return command_error(state.error());
  const std::vector<std::uint8_t> chunk = call[kChunk];
  auto path = interview::save_interview_recording_chunk(**state, call[kCallId], call[kTrack], chunk);
  if (!path) return command_error(std::move(path.error()));
  // The caller is answered with the path of the file that the chunk went to.
  return *path;
}

// Starting a room also writes to the log, so it alone lists the log state besides the room's.
constexpr std::string_view kRoomStates[] = {state_key::interview, state_key::log};
constexpr std::string_view kStates[] = {state_key::interview};
constexpr ArgSpec kPollArgs[] = {kPeer};
constexpr ArgSpec kSendArgs[] = {kTarget, kPayload};
constexpr ArgSpec kChunkArgs[] = {kCallId, kTrack, kChunk};
// The table and the lists it refers to have static storage, which keeps the span returned below
// valid for the whole run.
constexpr CommandSpec kInterviewCommands[] = {
    {.name = "start_interview_room", .states = kRoomStates, .body = start_room},
    {.name = "stop_interview_room", .states = kStates, .body = stop_room},
    {.name = "poll_interview_signals", .states = kStates, .args = kPollArgs, .body = poll_signals},
    {.name = "send_interview_signal", .states = kStates, .args = kSendArgs, .body = send_signal},
    {.name = "save_interview_recording_chunk", .states = kStates, .args = kChunkArgs, .body = save_chunk},
};

}  // namespace

std::span<const CommandSpec> interview_commands() { return kInterviewCommands; }

}  // namespace solvenar
