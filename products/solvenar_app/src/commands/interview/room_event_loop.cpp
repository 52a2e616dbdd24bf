#include "commands/interview/room_event_loop.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "commands/interview/interview_http.hpp"
#include "commands/interview/interview_server.hpp"
#include "support/connection_places.hpp"

namespace solvenar::interview {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// After answering, input the request left unread is drained for at most this long, so closing
// does not reset the connection before the peer has read the reply.
constexpr std::chrono::milliseconds kDrainLimit{1000};
constexpr std::size_t kDrainBytes = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kAcceptPause{kAcceptPollMilliseconds};
// Connections one thread accepts in a row before its queue's other work gets a turn.
constexpr int kAcceptBatch = 16;

// The dotted form of an IPv4 peer's address.
std::string address_text(const sockaddr_in& peer) {
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) != nullptr ? std::string(text) : std::string();
}

// One thread's event queue and its acceptor on a duplicate of the room's listener.
struct Loop {
  asio::io_context queue{1};
  asio::executor_work_guard<asio::io_context::executor_type> keep_running = asio::make_work_guard(queue);
  tcp::acceptor acceptor{queue};
  asio::steady_timer pause_timer{queue};
};

class Connection;

// What the server's threads share. Owns the event queues; every handler refers to it plainly,
// since a handler can only run while its queue, and so the server, exists.
class Server {
 public:
  Server(std::weak_ptr<InterviewState> state, std::shared_ptr<std::atomic<bool>> running,
         std::shared_ptr<std::atomic<int>> held)
      : state_(std::move(state)),
        running_(std::move(running)),
        places_(InterviewState::kConnectionLimit, InterviewState::kConnectionLimit, std::move(held)) {
    for (int i = 0; i < kServerThreads; ++i) loops_.push_back(std::make_unique<Loop>());
    watch_timer_.emplace(loops_.front()->queue);
  }
  ~Server() {
    watch_timer_.reset();  // belongs to the first queue: goes before it does
    loops_.clear();
  }

  // Every thread's acceptor shares the listener; none may ever block in accept, as another may
  // have taken the connection that woke it.
  std::error_code adopt(SocketFd listener) {
    const int flags = ::fcntl(listener.get(), F_GETFL);
    if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
      return std::error_code(errno, std::system_category());
    }
    for (auto& loop : loops_) {
      SocketFd own(loop.get() == loops_.back().get() ? listener.release()
                                                     : ::fcntl(listener.get(), F_DUPFD_CLOEXEC, 0));
      if (!own) return std::error_code(errno, std::system_category());
      std::error_code error;
      loop->acceptor.assign(tcp::v4(), own.release(), error);
      if (error) return error;
    }
    return {};
  }
  void begin() {
    for (auto& loop : loops_) accept(*loop);
    watch();
  }
  void run(std::size_t loop) { loops_[loop]->queue.run(); }
  // Safe from any thread.
  void stop() {
    running_->store(false);
    for (auto& loop : loops_) loop->queue.stop();
  }

  std::weak_ptr<InterviewState>& state() { return state_; }
  fellgrove::ConnectionPlaces& places() { return places_; }

 private:
  void accept(Loop& loop);
  void accept_waiting(Loop& loop);
  void serve(Loop& loop, SocketFd socket, std::string source);
  void watch() {
    watch_timer_->expires_after(kAcceptPause);
    watch_timer_->async_wait([this](std::error_code error) {
      if (error) return;
      if (!running_->load() || state_.expired()) return stop();
      watch();
    });
  }

  std::weak_ptr<InterviewState> state_;
  std::shared_ptr<std::atomic<bool>> running_;
  fellgrove::ConnectionPlaces places_;  // before the queues: connections they still hold give their places back
  std::vector<std::unique_ptr<Loop>> loops_;
  std::optional<asio::steady_timer> watch_timer_;
};

// One connection: one request, one reply, then closed. All of its steps run on the thread that
// accepted it. It is read and written directly while the peer keeps up; the socket enters the
// event queue, with its time limit, only when it has to wait.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, asio::io_context& queue, SocketFd socket, std::string source)
      : server_(server), queue_(queue), raw_(std::move(socket)), source_(std::move(source)), accepted_(Clock::now()) {}
  ~Connection() { give_place_back(); }

  void hold(std::optional<fellgrove::ConnectionPlaces::Place> place) { place_ = place; }
  void start() { read_now(); }
  void close() {
    if (closed_) return;
    give_place_back();
    closed_ = true;
    std::error_code ignored;
    if (socket_) socket_->close(ignored);
    raw_.reset();
    if (deadline_) deadline_->cancel();
  }

 private:
  void give_place_back() {
    if (place_) server_.places().give_back(*std::exchange(place_, std::nullopt));
  }
  int descriptor() { return socket_ ? socket_->native_handle() : raw_.get(); }
  // From here on the socket is waited for in the event queue.
  void enter_queue() {
    if (socket_) return;
    std::error_code error;
    socket_.emplace(queue_);
    socket_->assign(tcp::v4(), raw_.release(), error);
    if (error) return close();
    deadline_.emplace(queue_);
    limit_at(accepted_ + kReadTimeLimit);
  }
  void limit_at(Clock::time_point expiry) {
    deadline_->expires_at(expiry);
    deadline_->async_wait([self = shared_from_this()](std::error_code) {
      // A wait that was replaced by a later limit finds its expiry moved on.
      if (!self->closed_ && self->deadline_->expiry() <= Clock::now()) self->close();
    });
  }
  // Reads what has arrived; waits in the queue for more when the request is not complete.
  void read_now() {
    for (;;) {
      const ssize_t n = ::recv(descriptor(), piece_.data(), piece_.size(), MSG_DONTWAIT);
      if (n == 0) {
        reader_.peer_finished();
        return answer();
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return close();
        enter_queue();
        if (closed_) return;
        return socket_->async_wait(tcp::socket::wait_read, [self = shared_from_this()](std::error_code error) {
          if (self->closed_) return;
          if (error) return self->close();
          self->read_now();
        });
      }
      // A read that did not fill the piece found nothing more waiting.
      more_may_wait_ = static_cast<std::size_t>(n) == piece_.size();
      if (reader_.add(std::string_view(piece_.data(), static_cast<std::size_t>(n)))) return answer();
    }
  }
  void answer() {
    InterviewRequest request = reader_.request();
    request.source = source_;
    left_unread_ = !request.peer_finished && request.cut_short;
    peer_finished_ = request.peer_finished;
    {
      std::shared_ptr<InterviewState> state = server_.state().lock();
      if (!state) return close();
      reply_ = answer_interview_request(*state, request);
    }
    std::string_view left = reply_;
    if (!socket_) {
      while (!left.empty()) {
        const ssize_t n = ::send(raw_.get(), left.data(), left.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return written(std::error_code(errno, std::system_category()));
        if (n < 0) break;
        left.remove_prefix(static_cast<std::size_t>(n));
      }
      if (left.empty()) return written({});
      enter_queue();
      if (closed_) return;
    }
    limit_at(Clock::now() + kReadTimeLimit);
    asio::async_write(socket_.value(), asio::buffer(left.data(), left.size()),
                      [self = shared_from_this()](std::error_code error, std::size_t) { self->written(error); });
  }
  void written(std::error_code error) {
    if (closed_) return;
    // Given back before the peer can see the end of the reply, so a client that connects again
    // at once finds a place free.
    give_place_back();
    if (error || peer_finished_ || (!left_unread_ && !input_waiting())) return close();
    // Input left unread would make the close reset the connection, and the peer might lose the
    // reply: end the sending side, then read what is left for a moment before closing.
    enter_queue();
    if (closed_) return;
    std::error_code ignored;
    socket_->shutdown(tcp::socket::shutdown_send, ignored);
    limit_at(Clock::now() + kDrainLimit);
    drain();
  }
  bool input_waiting() {
    if (!more_may_wait_) return false;
    int waiting = 0;
    return ::ioctl(descriptor(), FIONREAD, &waiting) == 0 && waiting > 0;
  }
  void drain() {
    socket_->async_read_some(asio::buffer(piece_), [self = shared_from_this()](std::error_code error, std::size_t n) {
      if (self->closed_) return;
      self->drained_ += n;
      if (error || self->drained_ >= kDrainBytes) return self->close();
      self->drain();
    });
  }

  Server& server_;
  asio::io_context& queue_;
  SocketFd raw_;                     // until the socket enters the queue
  std::string source_;               // the peer's address
  std::optional<tcp::socket> socket_;  // from then on
  std::optional<asio::steady_timer> deadline_;
  Clock::time_point accepted_;
  RequestReader reader_;
  std::array<char, kReadPieceBytes> piece_{};
  std::string reply_;
  std::optional<fellgrove::ConnectionPlaces::Place> place_;
  std::size_t drained_ = 0;
  bool more_may_wait_ = true;
  bool peer_finished_ = false;
  bool left_unread_ = false;
  bool closed_ = false;
};

void Server::accept(Loop& loop) {
  loop.acceptor.async_wait(tcp::acceptor::wait_read, [this, &loop](std::error_code error) {
    if (error == asio::error::operation_aborted) return;
    accept_waiting(loop);
  });
}

// Takes the connections waiting on the listener, up to one batch; the other threads' acceptors
// may have taken them first.
void Server::accept_waiting(Loop& loop) {
  for (int taken = 0; taken < kAcceptBatch; ++taken) {
    sockaddr_in peer{};
    socklen_t peer_length = sizeof peer;
    SocketFd socket(::accept4(loop.acceptor.native_handle(), reinterpret_cast<sockaddr*>(&peer), &peer_length,
                              SOCK_NONBLOCK | SOCK_CLOEXEC));
    const int error = socket ? 0 : errno;
    if (!running_->load() || state_.expired()) return stop();  // the stop's wake-up connection, or no state
    if (socket) {
      serve(loop, std::move(socket), address_text(peer));
      continue;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) return accept(loop);
    switch (classify_accept_error(error)) {
      case AcceptErrorKind::Retry:
        continue;
      case AcceptErrorKind::Pause:
        loop.pause_timer.expires_after(kAcceptPause);
        loop.pause_timer.async_wait([this, &loop](std::error_code waited) {
          if (!waited) accept(loop);
        });
        return;
      case AcceptErrorKind::Fatal:
        return stop();
    }
  }
  asio::post(loop.queue, [this, &loop] { accept_waiting(loop); });
}

void Server::serve(Loop& loop, SocketFd socket, std::string source) {
  auto connection = std::make_shared<Connection>(*this, loop.queue, std::move(socket), std::move(source));
  std::weak_ptr<Connection> weak = connection;
  asio::io_context& queue = loop.queue;
  // No room connection ever proves itself, so a newcomer always finds a place; the holder that
  // gives its place up closes on its own thread.
  connection->hold(places_.take(fellgrove::ConnectionPlaces::Standing::Silent, [weak, &queue] {
    asio::post(queue, [weak] {
      if (auto evicted = weak.lock()) evicted->close();
    });
  }));
  connection->start();
}

}  // namespace

std::expected<ServerThreads, std::string> start_room_server(SocketFd listener,
                                                            const std::shared_ptr<InterviewState>& state,
                                                            std::shared_ptr<std::atomic<bool>> running) {
  auto server = std::make_shared<Server>(state, running, state->connection_count());
  if (std::error_code error = server->adopt(std::move(listener))) {
    running->store(false);
    return std::unexpected("Unable to start interview room server: " + error.message());
  }
  server->begin();
  std::vector<std::thread> threads;
  try {
    for (int i = 0; i < kServerThreads; ++i) {
      threads.emplace_back([server, i] { server->run(static_cast<std::size_t>(i)); });
    }
  } catch (const std::system_error& error) {
    server->stop();
    for (std::thread& thread : threads) thread.join();
    return std::unexpected(std::string("Unable to start interview room server: ") + error.what());
  }
  std::weak_ptr<Server> weak = server;
  return ServerThreads(
      [weak] {
        if (auto running_server = weak.lock()) running_server->stop();
      },
      std::move(threads));
}

}  // namespace solvenar::interview
