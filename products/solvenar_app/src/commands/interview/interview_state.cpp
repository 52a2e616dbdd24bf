/*
 * Implements the bounded signal queues, the shutdown of a room's server threads, and the folder
 * and JSON helpers around them. A caller locks the state, picks a mailbox by peer name and pushes
 * or drains it. Drained messages are owned by the caller, so they can be turned into text after
 * the lock is released.
 */
#include "commands/interview/interview_state.hpp"

#include <cstdlib>
#include <utility>

#include "support/json_text.hpp"
#include "support/private_files.hpp"

namespace solvenar::interview {

bool Mailbox::push(nlohmann::json message) {
  // Measured in its own statement because the move below empties the message.
  const std::size_t bytes = fellgrove::json::canonical_json(message).size();
  return push(std::move(message), bytes);
}

bool Mailbox::push(nlohmann::json message, std::size_t bytes) {
  // bytes_ never exceeds kByteLimit, so the subtraction cannot wrap, whereas adding a huge `bytes`
  // to bytes_ could. With 4194000 bytes queued, 304 more fit and 305 are refused.
  if (messages_.size() >= kMessageLimit || bytes > kByteLimit - bytes_) return false;
  messages_.push_back({std::move(message), bytes});
  bytes_ += bytes;
  return true;
}

std::vector<nlohmann::json> Mailbox::take_all() {
  std::vector<nlohmann::json> out;
  out.reserve(messages_.size());
  for (auto& queued : messages_) out.push_back(std::move(queued.message));
  clear();
  return out;
}

void Mailbox::clear() {
  messages_.clear();
  bytes_ = 0;
}

ServerThreads& ServerThreads::operator=(ServerThreads&& other) noexcept {
  if (this != &other) {
    // Assigning over a std::thread that is still joinable terminates the program, so the old
    // threads are finished first.
    end();
    stop_ = std::move(other.stop_);
    threads_ = std::move(other.threads_);
  }
  return *this;
}

void ServerThreads::end() {
  // Emptying stop_ before the call makes a repeated end(), such as the destructor's, skip straight
  // to waiting.
  if (stop_) std::exchange(stop_, nullptr)();
  wait();
}

void ServerThreads::wait() {
  for (std::thread& thread : threads_) {
    if (!thread.joinable()) continue;
    // A thread cannot join itself, and destroying it while joinable would terminate the program.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  threads_.clear();
}

std::string serialize_interview_room_info(const InterviewRoomInfo& info) {
  return fellgrove::records::to_record_text(info);
}

InterviewRoomInfo snapshot_interview_room(const InterviewRoom& room) {
  return {room.code, room.call_id, room.join_url, room.recording_folder.string()};
}

InterviewState::InterviewState(std::string lan_probe_address) : lan_probe_address_(std::move(lan_probe_address)) {}

std::expected<InterviewState::Lock, std::string> InterviewState::lock() {
  auto held = rooms_.lock(kStatePoisonedText);
  if (!held) return std::unexpected(std::string(kStatePoisonedText));
  return std::move(*held);
}

std::string messages_json(std::vector<nlohmann::json> messages) {
  // An explicit array makes an empty mailbox give [] instead of null.
  nlohmann::json list = nlohmann::json::array();
  for (auto& message : messages) list.push_back(std::move(message));
  return fellgrove::json::canonical_json(list);
}

std::expected<Mailbox*, std::string> peer_queue(Rooms& rooms, std::string_view peer) {
  // The pointer leads into the guarded Rooms, so use it only while the lock is held.
  if (peer == "host") return &rooms.host_queue;
  if (peer == "guest") return &rooms.guest_queue;
  return std::unexpected(std::string(kUnknownPeerText));
}

std::expected<std::filesystem::path, std::string> calls_root_dir(const char* home, const char* user_profile) {
  if (home != nullptr) return std::filesystem::path(home) / "calls";
  if (user_profile != nullptr) return std::filesystem::path(user_profile) / "calls";
  return std::unexpected(std::string(kNoHomeFolderText));
}

std::expected<std::filesystem::path, std::string> calls_root_dir() {
  return calls_root_dir(std::getenv("HOME"), std::getenv("USERPROFILE"));
}

std::error_code make_recording_folder(const std::filesystem::path& folder) {
  // Two levels up is the home folder: /home/u/calls/ID gives /home/u.
  return fellgrove::make_private_folders(folder, folder.parent_path().parent_path());
}

}  // namespace solvenar::interview
