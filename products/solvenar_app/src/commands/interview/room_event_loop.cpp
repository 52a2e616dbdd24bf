#include "commands/interview/room_event_loop.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "commands/interview/connection_slots.hpp"
#include "commands/interview/interview_http.hpp"
#include "commands/interview/interview_server.hpp"

namespace solvenar::interview {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// After answering, input the request left unread is drained for at most this long, so closing
// does not reset the connection before the peer has read the reply.
constexpr std::chrono::milliseconds kDrainLimit{1000};
constexpr std::size_t kDrainBytes = std::size_t{1} << 20;
constexpr std::chrono::milliseconds kAcceptPause{kAcceptPollMilliseconds};

class Connection;

// What the server's threads share. Owns the event queues; every handler refers to it plainly,
// since a handler can only run while its queue, and so the server, exists.
class Server {
 public:
  Server(std::weak_ptr<InterviewState> state, std::shared_ptr<std::atomic<bool>> running,
         std::shared_ptr<std::atomic<int>> held)
      : state_(std::move(state)), running_(std::move(running)), slots_(InterviewState::kConnectionLimit, std::move(held)) {
    for (int i = 0; i < kServerThreads; ++i) {
      queues_.push_back(std::make_unique<asio::io_context>(1));
      keep_running_.emplace_back(asio::make_work_guard(*queues_.back()));
    }
    acceptor_.emplace(*queues_.front());
    watch_timer_.emplace(*queues_.front());
    pause_timer_.emplace(*queues_.front());
  }
  ~Server() {
    // The acceptor and timers belong to the first queue: they go before it does.
    acceptor_.reset();
    watch_timer_.reset();
    pause_timer_.reset();
    keep_running_.clear();
    queues_.clear();
  }

  std::error_code adopt(SocketFd listener) {
    std::error_code error;
    acceptor_->assign(tcp::v4(), listener.release(), error);
    return error;
  }
  void begin() {
    accept();
    watch();
  }
  void run(std::size_t queue) { queues_[queue]->run(); }
  // Safe from any thread.
  void stop() {
    running_->store(false);
    for (auto& queue : queues_) queue->stop();
  }

  std::weak_ptr<InterviewState>& state() { return state_; }
  ConnectionSlots& slots() { return slots_; }

 private:
  void accept();
  void accepted(std::error_code error, tcp::socket socket);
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
  ConnectionSlots slots_;  // before the queues: connections they still hold give their places back
  std::vector<std::unique_ptr<asio::io_context>> queues_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_running_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<asio::steady_timer> watch_timer_;
  std::optional<asio::steady_timer> pause_timer_;
  std::size_t next_queue_ = 0;
};

// One connection: one request, one reply, then closed. All of its steps run on its own queue.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server& server, tcp::socket socket)
      : server_(server), socket_(std::move(socket)), deadline_(socket_.get_executor()) {}
  ~Connection() { give_place_back(); }

  void hold(ConnectionSlots::Place place) { place_ = place; }
  void start() {
    limit(kReadTimeLimit);
    read();
  }
  void close() {
    give_place_back();
    closed_ = true;
    std::error_code ignored;
    socket_.close(ignored);
    deadline_.cancel();
  }

 private:
  void give_place_back() {
    if (place_) server_.slots().give_back(*std::exchange(place_, std::nullopt));
  }
  void limit(Clock::duration time) {
    deadline_.expires_after(time);
    deadline_.async_wait([self = shared_from_this()](std::error_code) {
      // A wait that was replaced by a later limit finds its expiry moved on.
      if (!self->closed_ && self->deadline_.expiry() <= Clock::now()) self->close();
    });
  }
  void read() {
    socket_.async_read_some(asio::buffer(piece_), [self = shared_from_this()](std::error_code error, std::size_t n) {
      if (self->closed_) return;
      if (error == asio::error::eof) {
        self->reader_.peer_finished();
        return self->answer();
      }
      if (error) return self->close();
      if (self->reader_.add(std::string_view(self->piece_.data(), n))) return self->answer();
      self->read();
    });
  }
  void answer() {
    const InterviewRequest request = reader_.request();
    left_unread_ = !request.peer_finished && request.cut_short;
    peer_finished_ = request.peer_finished;
    {
      std::shared_ptr<InterviewState> state = server_.state().lock();
      if (!state) return close();
      reply_ = answer_interview_request(*state, request);
    }
    limit(kReadTimeLimit);
    asio::async_write(socket_, asio::buffer(reply_), [self = shared_from_this()](std::error_code error, std::size_t) {
      self->written(error);
    });
  }
  void written(std::error_code error) {
    if (closed_) return;
    // Given back before the peer can see the end of the reply, so a client that connects again
    // at once finds a place free.
    give_place_back();
    std::error_code ignored;
    if (error || peer_finished_ || (!left_unread_ && socket_.available(ignored) == 0)) return close();
    // Input left unread would make the close reset the connection, and the peer might lose the
    // reply: end the sending side, then read what is left for a moment before closing.
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    limit(kDrainLimit);
    drain();
  }
  void drain() {
    socket_.async_read_some(asio::buffer(piece_), [self = shared_from_this()](std::error_code error, std::size_t n) {
      if (self->closed_) return;
      self->drained_ += n;
      if (error || self->drained_ >= kDrainBytes) return self->close();
      self->drain();
    });
  }

  Server& server_;
  tcp::socket socket_;
  asio::steady_timer deadline_;
  RequestReader reader_;
  std::array<char, kReadPieceBytes> piece_{};
  std::string reply_;
  std::optional<ConnectionSlots::Place> place_;
  std::size_t drained_ = 0;
  bool peer_finished_ = false;
  bool left_unread_ = false;
  bool closed_ = false;
};

void Server::accept() {
  asio::io_context& queue = *queues_[next_queue_++ % queues_.size()];
  acceptor_->async_accept(queue, [this](std::error_code error, tcp::socket socket) { accepted(error, std::move(socket)); });
}

void Server::accepted(std::error_code error, tcp::socket socket) {
  if (!running_->load() || state_.expired()) return stop();  // the stop's wake-up connection, or no state
  if (error) {
    if (error == asio::error::operation_aborted) return;
    switch (classify_accept_error(error.value())) {
      case AcceptErrorKind::Retry:
        return accept();
      case AcceptErrorKind::Pause:
        pause_timer_->expires_after(kAcceptPause);
        pause_timer_->async_wait([this](std::error_code waited) {
          if (!waited) accept();
        });
        return;
      case AcceptErrorKind::Fatal:
        return stop();
    }
  }
  const asio::any_io_executor executor = socket.get_executor();
  auto connection = std::make_shared<Connection>(*this, std::move(socket));
  std::weak_ptr<Connection> weak = connection;
  connection->hold(slots_.take([weak, executor] {
    asio::post(executor, [weak] {
      if (auto evicted = weak.lock()) evicted->close();
    });
  }));
  asio::post(executor, [connection] { connection->start(); });
  accept();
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
