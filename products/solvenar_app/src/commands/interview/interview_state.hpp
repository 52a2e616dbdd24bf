#pragma once
// The interview room's shared state (managed state "interviewState"): the two signal mailboxes,
// "host" and "guest", and the room while one is open. One instance lives for the program's
// lifetime and is shared by the interview commands, the room's accept thread and its connection
// threads. Everything inside `Rooms` is guarded by the state's one lock; the count of connections
// being served and the recording appends sit outside it. A room's server threads take the lock
// to answer a request, so a room is discarded (and its threads waited for) only after the lock
// is released. Lock order: the state lock, then the
// log's lock (a room writes its lines while holding the state lock), never the reverse.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/interview/code_lockout.hpp"
#include "commands/interview/recording_appends.hpp"
#include "commands/reply_records.hpp"
#include "log/log_state.hpp"
#include "support/guarded.hpp"

namespace solvenar::interview {

inline constexpr std::string_view kStatePoisonedText = "Interview state lock was poisoned";
inline constexpr std::string_view kUnknownPeerText = "Unknown interview peer";
inline constexpr std::string_view kMailboxFullText = "Interview mailbox is full";
inline constexpr std::string_view kNoHomeFolderText = "Unable to locate the user's home folder";

// Messages addressed to one peer, oldest first. Capped by count and by the size of the messages'
// JSON text, so a guest cannot grow the program's memory without bound.
class Mailbox {
 public:
  static constexpr std::size_t kMessageLimit = 256;
  static constexpr std::size_t kByteLimit = std::size_t{4} << 20;

  // False, and nothing queued, when the message would pass either limit. `bytes` is the size of
  // the message's JSON text, or of a text it was read from (which is never smaller).
  bool push(nlohmann::json message, std::size_t bytes);
  bool push(nlohmann::json message);
  // Every message, oldest first; the mailbox is empty afterwards.
  std::vector<nlohmann::json> take_all();
  void clear();
  std::size_t size() const { return messages_.size(); }

 private:
  struct Queued {
    nlohmann::json message;
    std::size_t bytes;
  };
  std::deque<Queued> messages_;
  std::size_t bytes_ = 0;
};

// The threads of an open room's server and the way to stop it. Ending them stops the server
// (which clears the room's `running` flag) and waits for every thread; a thread of the server
// that ends them itself (by dropping the last share of the state) is let go instead, and runs
// out once its current step is done.
class ServerThreads {
 public:
  ServerThreads() = default;
  ServerThreads(std::function<void()> stop, std::vector<std::thread> threads)
      : stop_(std::move(stop)), threads_(std::move(threads)) {}
  ServerThreads(ServerThreads&&) noexcept = default;
  ServerThreads& operator=(ServerThreads&& other) noexcept;
  ~ServerThreads() { end(); }

  void end();
  // Waits until the server has stopped by itself.
  void wait();

 private:
  std::function<void()> stop_;
  std::vector<std::thread> threads_;
};

// An open room. `code` is six decimal digits; `call_id` is "orl-interview-" + Unix seconds at
// start + "-" + code; `recording_folder` is the calls root joined with the call id.
struct InterviewRoom {
  std::string code;
  std::string call_id;
  std::string join_url;
  std::filesystem::path recording_folder;
  std::shared_ptr<std::atomic<bool>> running;  // shared with the accept thread
  std::uint16_t port = 0;
  std::shared_ptr<fellgrove::LogState> log;  // where the room writes its lines
  CodeLockout lockout;                      // the addresses and codes that sent wrong codes
  ServerThreads server;                     // declared last: ended first when the room is discarded
};

// The copy of a room's public fields that start_interview_room answers; the folder as its
// path's text.
struct InterviewRoomInfo {
  std::string code;
  std::string call_id;
  std::string join_url;
  std::string recording_folder;

  friend bool operator==(const InterviewRoomInfo&, const InterviewRoomInfo&) = default;
};

// The reply's record form (commands/reply_records.hpp), found through this namespace.
using solvenar::record_schema;

// {"code","callId","joinUrl","recordingFolder"}, in this order, all strings; bytes of the
// folder that are not UTF-8 are written as U+FFFD.
std::string serialize_interview_room_info(const InterviewRoomInfo& info);
InterviewRoomInfo snapshot_interview_room(const InterviewRoom& room);

// What the state lock guards.
struct Rooms {
  Mailbox host_queue;
  Mailbox guest_queue;
  std::optional<InterviewRoom> room;
};

class InterviewState {
 public:
  // At most this many connections are served at once; a newcomer beyond takes the oldest one's
  // place, which is closed unanswered.
  static constexpr int kConnectionLimit = 64;

  explicit InterviewState(std::string lan_probe_address);
  InterviewState(const InterviewState&) = delete;
  InterviewState& operator=(const InterviewState&) = delete;

  using Lock = fellgrove::Guarded<Rooms>::Lock;
  // The locked state, or kStatePoisonedText when a holder failed inside.
  std::expected<Lock, std::string> lock();

  // Connections accepted and not yet answered (published by the room's server, which shares
  // the count).
  std::atomic<int>& connections() { return *connections_; }
  const std::shared_ptr<std::atomic<int>>& connection_count() const { return connections_; }
  RecordingAppends& recording_appends() { return appends_; }
  const std::string& lan_probe_address() const { return lan_probe_address_; }

 private:
  fellgrove::Guarded<Rooms> rooms_;
  std::shared_ptr<std::atomic<int>> connections_ = std::make_shared<std::atomic<int>>(0);
  RecordingAppends appends_;
  std::string lan_probe_address_;
};

// Messages taken from a mailbox as one compact JSON array, oldest first (object members in the
// byte order of their names). Built outside the state lock.
std::string messages_json(std::vector<nlohmann::json> messages);

// The mailbox of "host" or "guest" (exact bytes), else kUnknownPeerText.
std::expected<Mailbox*, std::string> peer_queue(Rooms& rooms, std::string_view peer);

// The recordings root: HOME, else USERPROFILE (a set variable counts even when empty), joined
// with "calls"; kNoHomeFolderText when neither is set.
std::expected<std::filesystem::path, std::string> calls_root_dir();
std::expected<std::filesystem::path, std::string> calls_root_dir(const char* home, const char* user_profile);

// Makes the folder of one call's recordings (the calls root joined with a call id) and the calls
// root private to the member, created or narrowed; the home folder is left as it is.
std::error_code make_recording_folder(const std::filesystem::path& folder);

}  // namespace solvenar::interview

namespace solvenar {

template <>
struct RecordSchema<interview::InterviewRoomInfo> : fellgrove::records::WrittenOnly {
  using R = interview::InterviewRoomInfo;
  static constexpr std::string_view name = "InterviewRoomInfo";
  static constexpr std::array fields{
      fellgrove::records::written<&R::code>("code"),
      fellgrove::records::written<&R::call_id>("callId"),
      fellgrove::records::written<&R::join_url>("joinUrl"),
      fellgrove::records::written<&R::recording_folder>("recordingFolder"),
  };
};

}  // namespace solvenar
