#pragma once
// For the interview room's tests: a room opened on a fresh state with HOME pointing at a
// temporary folder, and a plain loopback client that sends bytes to the room's port on
// 127.0.0.1 and reads until the server closes. Client reads give up after 15 s so a fault
// fails a test instead of hanging it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "commands/interview/interview_room.hpp"
#include "commands/interview/interview_state.hpp"
#include "commands/interview/socket_fd.hpp"
#include "log/log_state.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::interview::testing {

inline void send_bytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the server sends until it closes (a reset ends the reading too).
inline std::string read_to_close(int fd, std::chrono::seconds limit = std::chrono::seconds(15)) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char piece[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ADD_FAILURE() << "the server did not close the connection";
      return out;
    }
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n <= 0) return out;
    out.append(piece, static_cast<std::size_t>(n));
  }
}

// A connection to 127.0.0.1:port from another loopback address (127.0.0.2 and on), which the
// room sees as the request's source; an empty descriptor when it was refused.
inline SocketFd connect_loopback_from(std::string_view source, std::uint16_t port) {
  SocketFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in from{};
  from.sin_family = AF_INET;
  if (!fd || ::inet_pton(AF_INET, std::string(source).c_str(), &from.sin_addr) != 1 ||
      ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
    return {};
  }
  return connect_to_loopback(std::move(fd), port);
}

// One request on `fd`, the whole reply.
inline std::string round_trip_on(SocketFd fd, std::string_view request, bool half_close = false) {
  if (!fd) {
    ADD_FAILURE() << "connection refused";
    return {};
  }
  send_bytes(fd.get(), request);
  if (half_close) ::shutdown(fd.get(), SHUT_WR);
  return read_to_close(fd.get());
}

inline std::string round_trip(std::uint16_t port, std::string_view request, bool half_close = false) {
  return round_trip_on(connect_loopback(port), request, half_close);
}

// True when `fd` has input or an end of input waiting now.
inline bool readable_now(int fd) {
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

// Waits (up to 15 s) until `done` holds; true when it did.
template <typename Done>
bool wait_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Sends a request head one byte every 100 ms on each connection it was given, never finishing
// it, until it is destroyed (at most 20 s).
class Trickler {
 public:
  Trickler() : thread_([this] { run(); }) {}
  ~Trickler() {
    done_.store(true);
    thread_.join();
  }
  void add(int fd) {
    std::lock_guard lock(mutex_);
    fds_.push_back(fd);
  }

 private:
  void run() {
    static constexpr std::string_view kHead = "GET /health HTTP/1.1\r\nHost: room\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaa";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::size_t at = 0; !done_.load() && std::chrono::steady_clock::now() < end; ++at) {
      {
        std::lock_guard lock(mutex_);
        for (int fd : fds_) (void)::send(fd, &kHead[at % kHead.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  std::mutex mutex_;
  std::vector<int> fds_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// The body of a reply ("" when it has none).
inline std::string reply_body(const std::string& reply) {
  const std::size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}
inline std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("HOME");
    if (home != nullptr) saved_home_ = home;
    had_home_ = home != nullptr;
    ::setenv("HOME", folder.path().c_str(), 1);
  }
  void TearDown() override {
    (void)stop_interview_room(*state);
    // Connection threads outlive their requests by a moment; let them finish before the next test.
    for (int i = 0; i < 400 && state->connections().load() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (had_home_) {
      ::setenv("HOME", saved_home_.c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }

  InterviewRoomInfo start() {
    auto info = start_interview_room(state, log);
    EXPECT_TRUE(info.has_value()) << info.error();
    return info.value_or(InterviewRoomInfo{});
  }
  std::uint16_t port() {
    auto rooms = state->lock();
    return (*rooms)->room ? (*rooms)->room->port : 0;
  }

  fellgrove::testing::TempFolder folder;
  std::shared_ptr<InterviewState> state = std::make_shared<InterviewState>("192.0.2.1");
  std::shared_ptr<fellgrove::LogState> log = std::make_shared<fellgrove::LogState>();

 private:
  std::string saved_home_;
  bool had_home_ = false;
};

}  // namespace solvenar::interview::testing
