/*
 * Starts and stops the single interview room held in the shared state. A start does its work under
 * the state lock and stores the room only after the listener, code, folder and server have all
 * succeeded, so an error on the way leaves no half-built room. Both functions move an old room
 * into a local declared before the lock guard; locals are destroyed in reverse order, so the lock
 * is released before the room and its server go.
 */
#include "commands/interview/interview_room.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "commands/interview/lan_address.hpp"
#include "commands/interview/room_code.hpp"
#include "commands/interview/interview_server.hpp"
#include "commands/interview/room_event_loop.hpp"

namespace solvenar::interview {
namespace {

// A system clock set before 1970 gives 0, so the call id never contains a negative number.
std::int64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace

std::expected<InterviewRoomInfo, std::string> start_interview_room(const std::shared_ptr<InterviewState>& state,
                                                                   const std::shared_ptr<fellgrove::LogState>& log) {
  // A room that ended by itself is discarded after the lock is released: its server's threads
  // may be waiting for the lock.
  std::optional<InterviewRoom> ended;
  auto rooms = state->lock();
  if (!rooms) return std::unexpected(rooms.error());
  Rooms& held = **rooms;
  // A room whose flag was cleared has ended by itself. It falls through here and is replaced
  // below.
  if (held.room && held.room->running->load()) return snapshot_interview_room(*held.room);
  // The mailboxes are emptied before the steps that can fail, so messages of an ended room are
  // gone even when this start returns an error.
  held.host_queue.clear();
  held.guest_queue.clear();

  auto listener = open_room_listener();
  if (!listener) return std::unexpected(listener.error());
  auto code = new_room_code();
  if (!code) return std::unexpected("Unable to choose an interview room code: " + code.error().message);
  const std::string call_id = fmt::format("orl-interview-{}-{}", unix_seconds_now(), *code);
  // Without a LAN address the join URL falls back to loopback, which only this machine can open.
  const std::string address = detect_lan_ip(state->lan_probe_address()).value_or("127.0.0.1");
  const std::string join_url = fmt::format("http://{}:{}/join?code={}", address, listener->port, *code);
  auto root = calls_root_dir();
  if (!root) return std::unexpected(root.error());
  const std::filesystem::path folder = *root / call_id;
  if (const std::error_code made = make_recording_folder(folder)) {
    return std::unexpected("Unable to create calls folder: " + made.message());
  }

  // The server and the room share this flag: a server that ends by itself clears it, and the next
  // start then sees that the room is over.
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto server = start_room_server(std::move(listener->socket), state, running);
  if (!server) return std::unexpected(server.error());

  ended = std::exchange(held.room, std::nullopt);
  held.room.emplace(InterviewRoom{.code = *code,
                                  .call_id = call_id,
                                  .join_url = join_url,
                                  .recording_folder = folder,
                                  .running = running,
                                  .port = listener->port,
                                  .log = log,
                                  .lockout = {},
                                  .server = std::move(*server)});
  fellgrove::append_log(*log, fellgrove::LogLevel::Info, "Solvenar App Interview room started at " + join_url);
  return snapshot_interview_room(*held.room);
}

std::expected<void, std::string> stop_interview_room(InterviewState& state) {
  std::optional<InterviewRoom> room;  // discarded, and its server waited for, once the lock is released
  auto rooms = state.lock();
  if (!rooms) return std::unexpected(rooms.error());
  Rooms& held = **rooms;
  // With no room open this yields nothing, and the stop still empties the mailboxes and succeeds,
  // so it can be repeated.
  room = std::exchange(held.room, std::nullopt);
  if (room) {
    // The flag must be cleared before the wake-up connection is made, or the woken loop could
    // still see it set and go back to waiting.
    room->running->exchange(false);
    (void)connect_loopback(room->port);  // wakes the accept loop, which then sees the cleared flag
  }
  held.host_queue.clear();
  held.guest_queue.clear();
  return {};
}

}  // namespace solvenar::interview
