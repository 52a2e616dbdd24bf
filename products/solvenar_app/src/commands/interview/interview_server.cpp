#include "commands/interview/interview_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "commands/interview/guest_page.hpp"
#include "commands/interview/room_code.hpp"
#include "support/json_text.hpp"

namespace solvenar::interview {
namespace {

constexpr std::string_view kOk = R"({"ok":true})";
constexpr int kListenBacklog = 128;
// After answering, input the request left unread is drained for at most this long, so closing
// does not reset the connection before the peer has read the reply.
constexpr std::chrono::milliseconds kDrainLimit{1000};
constexpr std::size_t kDrainBytes = std::size_t{1} << 20;
constexpr std::size_t kConnectionStackBytes = std::size_t{512} << 10;

std::string error_reply(int status, std::string_view what) {
  return http_response(status, std::string(R"({"error":")") + std::string(what) + "\"}");
}

std::string signal_reply(InterviewState& state, std::string_view body) {
  auto parsed = fellgrove::json::parse_json(body);
  if (!parsed) return error_reply(400, "json");
  std::string code;
  std::string target;
  nlohmann::json payload = nullptr;
  if (parsed->is_object()) {
    if (auto it = parsed->find("code"); it != parsed->end() && it->is_string()) code = it->get<std::string>();
    if (auto it = parsed->find("target"); it != parsed->end() && it->is_string()) target = it->get<std::string>();
    if (auto it = parsed->find("payload"); it != parsed->end()) payload = std::move(*it);
  }
  auto rooms = state.lock();
  if (!rooms) return error_reply(500, "state");
  if (!room_code_matches(**rooms, code)) return error_reply(403, "code");
  auto mailbox = peer_queue(**rooms, target);
  if (!mailbox) return error_reply(400, "target");
  if (!(*mailbox)->push(std::move(payload), body.size())) return error_reply(503, "full");
  return http_response(200, kOk);
}

std::string poll_reply(InterviewState& state, std::string_view path) {
  const std::size_t question = path.find('?');
  const std::string_view query = question == std::string_view::npos ? std::string_view() : path.substr(question + 1);
  const std::string code = query_param(query, "code").value_or("");
  const std::string peer = query_param(query, "peer").value_or("");
  std::vector<nlohmann::json> messages;
  {
    auto rooms = state.lock();
    if (!rooms) return error_reply(500, "state");
    if (!room_code_matches(**rooms, code)) return error_reply(403, "code");
    auto mailbox = peer_queue(**rooms, peer);
    if (!mailbox) return error_reply(400, "peer");
    messages = (*mailbox)->take_all();
  }
  nlohmann::json list = nlohmann::json::array();
  for (auto& message : messages) list.push_back(std::move(message));
  return http_response(200, "{\"messages\":" + fellgrove::json::canonical_json(list) + "}");
}

std::string page_reply() {
  return http_reply(200, kHtmlType, guest_page(),
                    "Content-Security-Policy: " + std::string(guest_page_security_policy()) + "\r\n");
}

void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the peer is gone: nothing more to do
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool input_waiting(int fd) {
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// A detached thread with a small stack for one connection (a request needs little: its buffers
// are on the heap), so starting one per connection stays cheap. False when none could start;
// the connection is then closed.
struct ConnectionJob {
  SocketFd connection;
  std::shared_ptr<InterviewState> state;
};

void* run_connection_job(void* raw) {
  std::unique_ptr<ConnectionJob> job(static_cast<ConnectionJob*>(raw));
  handle_interview_connection(std::move(job->connection), std::move(job->state));
  return nullptr;
}

bool start_connection_thread(SocketFd connection, std::shared_ptr<InterviewState> state) {
  auto job = std::make_unique<ConnectionJob>(ConnectionJob{std::move(connection), std::move(state)});
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attributes, kConnectionStackBytes);
  pthread_t thread;
  const int started = ::pthread_create(&thread, &attributes, run_connection_job, job.get());
  ::pthread_attr_destroy(&attributes);
  if (started != 0) return false;
  job.release();  // the thread owns it now
  return true;
}

void drain(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
  std::size_t drained = 0;
  char piece[kReadPieceBytes];
  while (drained < kDrainBytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return;
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    drained += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::expected<RoomListener, std::string> open_room_listener() {
  SocketFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected("Unable to start interview room server: " + system_error_text(errno));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listener.get(), kListenBacklog) != 0) {
    return std::unexpected("Unable to start interview room server: " + system_error_text(errno));
  }
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected("Unable to configure interview room server: " + system_error_text(errno));
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected("Unable to read interview room address: " + system_error_text(errno));
  }
  return RoomListener{std::move(listener), ntohs(bound.sin_port)};
}

AcceptErrorKind classify_accept_error(int error) {
  switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    // Network errors the connection already had when it was accepted: that connection's, not
    // the listener's.
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return AcceptErrorKind::Retry;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return AcceptErrorKind::Pause;
    default:
      return AcceptErrorKind::Fatal;
  }
}

void serve_interview_room(SocketFd listener, std::weak_ptr<InterviewState> state,
                          std::shared_ptr<std::atomic<bool>> running) {
  const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPollMilliseconds)); };
  while (running->load()) {
    pollfd pending{listener.get(), POLLIN, 0};
    const int polled = ::poll(&pending, 1, kAcceptPollMilliseconds);
    if (polled < 0 && errno != EINTR) pause();
    if (polled <= 0) continue;

    // Every connection waiting now, then back to the poll.
    while (running->load()) {
      SocketFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        const int error = errno;
        const AcceptErrorKind kind = classify_accept_error(error);
        if (kind == AcceptErrorKind::Fatal) {
          running->store(false);
          return;
        }
        if (kind == AcceptErrorKind::Pause) pause();
        if (kind == AcceptErrorKind::Pause || error == EAGAIN || error == EWOULDBLOCK) break;
        continue;
      }
      if (!running->load()) return;  // the stop's wake-up connection
      std::shared_ptr<InterviewState> shared = state.lock();
      if (!shared) return;
      if (shared->connections().fetch_add(1) >= InterviewState::kConnectionLimit) {
        shared->connections().fetch_sub(1);
        continue;  // closed unanswered
      }
      if (!start_connection_thread(std::move(connection), shared)) shared->connections().fetch_sub(1);
    }
  }
}

void handle_interview_connection(SocketFd connection, std::shared_ptr<InterviewState> state) {
  // A peer that stops reading cannot hold the thread: the reply's write has the same time limit.
  const timeval send_limit{static_cast<time_t>(kReadTimeLimit.count()), 0};
  std::optional<InterviewRequest> request;
  if (::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit) == 0) {
    request = read_interview_request(connection.get());
  }
  if (request) send_all(connection.get(), answer_interview_request(*state, *request));
  // Given back before the peer can see the end of the reply, so a client that connects again at
  // once finds its slot free.
  state->connections().fetch_sub(1);
  // Input left unread would make the close reset the connection, and the peer might lose the
  // reply: end the sending side, then read what is left for a moment before closing.
  if (request && !request->peer_finished && (request->cut_short || input_waiting(connection.get()))) {
    ::shutdown(connection.get(), SHUT_WR);
    drain(connection.get());
  }
}

std::string answer_interview_request(InterviewState& state, const InterviewRequest& request) {
  const std::string_view method = request.method;
  const std::string_view path = request.path;
  if (method == "OPTIONS") return http_reply(204, kTextType, "");
  if (method == "POST" && path.starts_with("/signal")) return signal_reply(state, request.body);
  if (method == "GET") {
    if (path == "/" || path.starts_with("/join")) return page_reply();
    if (path.starts_with("/health")) return http_response(200, kOk);
    if (path.starts_with("/poll")) return poll_reply(state, path);
  }
  return http_reply(404, kTextType, "Not found");
}

bool room_code_matches(Rooms& rooms, std::string_view code) {
  if (!rooms.room) return false;
  InterviewRoom& room = *rooms.room;
  if (room.wrong_codes >= kWrongCodeLimit) return false;
  if (room_code_equals(code, room.code)) return true;
  if (++room.wrong_codes == kWrongCodeLimit && room.log) {
    fellgrove::append_log(*room.log, fellgrove::LogLevel::Warning,
                          fmt::format("Interview room refuses every room code after {} wrong ones; restart the room "
                                      "to let a guest in",
                                      kWrongCodeLimit));
  }
  return false;
}

}  // namespace solvenar::interview
