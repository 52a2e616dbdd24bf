#pragma once
// The interview room's HTTP server on the local network: its listener, its routes and the
// accept loop's error rule (the threads that serve connections are in room_event_loop.hpp). A
// request is answered with the state lock held only while its reply is built; the lock is never
// held across network input or output.
//
// Routes (method exact; path as received, query included): OPTIONS any path gives 204; POST
// "/signal..." queues a message; GET "/" and "/join..." give the guest page, "/health..."
// {"ok":true}, "/poll..." takes a mailbox; anything else 404 "Not found". Mailbox requests must
// carry the room code; wrong ones count against their address and the room (see CodeLockout).

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/interview/interview_http.hpp"
#include "commands/interview/interview_state.hpp"
#include "commands/interview/socket_fd.hpp"

namespace solvenar::interview {

inline constexpr int kAcceptPollMilliseconds = 45;

// A listener on all IPv4 interfaces at a port the system picks, in non-blocking mode, or the
// step's error: "Unable to start interview room server: ...", "Unable to configure interview
// room server: ..." or "Unable to read interview room address: ...".
struct RoomListener {
  SocketFd socket;
  std::uint16_t port = 0;
};
std::expected<RoomListener, std::string> open_room_listener();

// How the accept loop treats an accept error: try again at once, try again after one pause
// (the process or system is out of descriptors or memory), or end the room.
enum class AcceptErrorKind { Retry, Pause, Fatal };
AcceptErrorKind classify_accept_error(int error);

// Serves the room on this thread and the server's own until it ends: when `running` is
// cleared, when the state is gone, or on a fatal accept error, which also clears `running` so
// the next start opens a new room. Closes the listener.
void serve_interview_room(SocketFd listener, std::weak_ptr<InterviewState> state,
                          std::shared_ptr<std::atomic<bool>> running);

// The whole reply to a request that was read.
std::string answer_interview_request(InterviewState& state, const InterviewRequest& request);

// The room code a guest's request carries and the address it came from.
struct GuestCode {
  std::string_view code;
  std::string_view source;
};

// True when a room is open, refuses neither every code nor the guest's address, and the code
// matches the room's (white space trimmed, ASCII case ignored, compared in constant time). A
// mismatch counts against the address and the room once per distinct typed code; an address or
// the room that becomes refused by it writes one log line.
bool room_code_matches(Rooms& rooms, const GuestCode& guest);

// Why a mailbox was not reached: the state lock was poisoned, the room code was refused, the
// peer is neither "host" nor "guest", or (queueing) the mailbox is full.
enum class MailboxRefusal { State, Code, Peer, Full };

// Every message waiting for `peer`, oldest first, its mailbox left empty, under the state lock.
// A guest's request carries the room code, checked first (room_code_matches); the program's own
// carries none.
std::expected<std::vector<nlohmann::json>, MailboxRefusal> take_peer_messages(InterviewState& state,
                                                                              std::string_view peer,
                                                                              std::optional<GuestCode> guest);

// Queues `message` for `peer` under the state lock, the room code checked as above. `bytes` is
// the size of the message's JSON text, or of a text it was read from.
std::expected<void, MailboxRefusal> queue_peer_message(InterviewState& state, std::string_view peer,
                                                       nlohmann::json message, std::size_t bytes,
                                                       std::optional<GuestCode> guest);

}  // namespace solvenar::interview
