#pragma once
// The interview room's server: a fixed set of threads, each running its own event queue with its
// own acceptor on the room's one listener; the first also looks at the room's `running` flag at
// least every 45 ms. A connection is served by the thread that accepted it: a request that has
// arrived by then is read and answered at once, and only a connection that must wait for its
// peer enters the event queue. A connection holds one of the room's connection places (see
// ConnectionPlaces) from its accept until its reply is written, must deliver its whole request
// within the read time limit, has as long again for the reply, and then closes. No thread ever
// waits for one connection, so a slow sender costs a place and a buffer, never a thread, and
// the oldest place goes to a newcomer when all are held.

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "commands/interview/interview_state.hpp"
#include "commands/interview/socket_fd.hpp"

namespace solvenar::interview {

inline constexpr int kServerThreads = 4;

// Starts the server on `listener` (non-blocking, listening). It ends when `running` is cleared,
// when the state is gone, or on a fatal accept error (which clears `running`). Errors: "Unable
// to start interview room server: ..." with the system's text.
std::expected<ServerThreads, std::string> start_room_server(SocketFd listener,
                                                            const std::shared_ptr<InterviewState>& state,
                                                            std::shared_ptr<std::atomic<bool>> running);

}  // namespace solvenar::interview
