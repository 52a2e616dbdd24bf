#include "shell/host/http_server.hpp"

#include <asio/defer.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <sys/mman.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "services/api_layer/http/status_reason.hpp"

namespace solvenar {
namespace {

// Bytes read and dropped after a refusal, so the client sees the answer rather than a reset.
constexpr std::size_t kMaxDrainedBytes = 1024 * 1024;

// Asks for huge pages where `text`'s capacity covers whole ones. Most of a large body's time went
// to taking fresh pages (each one faulted in and cleared as the bytes land on it); huge pages come
// 512 at a time. Only a hint: without them the buffer works as before.
void advise_huge_pages(std::string& text) {
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + text.capacity()) & ~(kHuge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// In every head the server writes (see the header).
#define SOLVENAR_NO_REFERRER "Referrer-Policy: no-referrer\r\n"

std::string serialize(const HttpResponse& r, bool keep_alive) {
  std::string out;
  out.reserve(192 + r.body.size());
  out.append("HTTP/1.1 ").append(fellgrove::http::status_line_text(static_cast<std::uint16_t>(r.status))).append("\r\n");
  out.append(SOLVENAR_NO_REFERRER);
  for (const auto& [k, v] : r.headers) out.append(k).append(": ").append(v).append("\r\n");
  out.append("Content-Length: ").append(std::to_string(r.body.size())).append("\r\n");
  out.append(keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
  out.append(r.body);
  return out;
}

}  // namespace

HttpConnection::HttpConnection(Strand strand, asio::ip::tcp::socket socket, std::shared_ptr<HttpServerShared> shared,
                               std::shared_ptr<asio::io_context> own_loop)
    : own_loop_(std::move(own_loop)), strand_(std::move(strand)), socket_(std::move(socket)), idle_timer_(strand_), shared_(std::move(shared)) {
  shared_->open_connections.fetch_add(1);
}

HttpConnection::~HttpConnection() {
  give_place_back();
  if (counted_) shared_->open_connections.fetch_sub(1);
}

bool HttpConnection::take_place(fellgrove::ConnectionPlaces::Standing standing) {
  std::weak_ptr<HttpConnection> weak = weak_from_this();
  place_ = shared_->places->take(standing, [weak] {
    if (auto holder = weak.lock()) holder->shut();
  });
  standing_ = standing;
  return place_.has_value();
}

// Beyond the cap: one short answer without waiting for the client, then the socket is closed.
void HttpConnection::refuse_busy() {
  static constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\n" SOLVENAR_NO_REFERRER "Content-Length: 0\r\nConnection: close\r\n\r\n";
  std::error_code ignored;
  socket_.non_blocking(true, ignored);
  socket_.write_some(asio::buffer(kBusy), ignored);
  close();
}

void HttpConnection::give_place_back() {
  if (place_) shared_->places->give_back(*std::exchange(place_, std::nullopt));
}

void HttpConnection::start() {
  asio::dispatch(strand_, [self = shared_from_this()] { self->begin(); });
}

// In the strand, from here on unless said otherwise.
void HttpConnection::begin() {
  std::error_code ignored;
  socket_.non_blocking(true, ignored);  // a direct answer must never wait on a client that does not read
  last_byte_ = std::chrono::steady_clock::now();
  watch_idle();
  await_request();
}

void HttpConnection::await_request() {
  phase_ = Phase::Head;
  last_byte_ = std::chrono::steady_clock::now();
  take_bytes();
}

void HttpConnection::read_more() {
  auto self = shared_from_this();
  const std::size_t body_left = phase_ == Phase::Body ? request_.content_length - in_.size() : 0;
  if (body_left > chunk_.size()) {
    // A large body is read straight into its place in the buffer reserved for it, which is neither
    // filled nor moved ahead of the bytes: only the pages the bytes land on are taken.
    const std::size_t had = in_.size();
    in_.resize_and_overwrite(had + body_left, [](char*, std::size_t size) { return size; });
    socket_.async_read_some(asio::buffer(in_.data() + had, body_left), [self, had](std::error_code ec, std::size_t n) {
      self->in_.resize(had + n);
      self->took(ec);
    });
    return;
  }
  socket_.async_read_some(asio::buffer(chunk_), [self](std::error_code ec, std::size_t n) {
    if (!ec) self->in_.append(self->chunk_.data(), n);
    self->took(ec);
  });
}

void HttpConnection::took(std::error_code ec) {
  if (ec || !open_) {
    close();
    return;
  }
  last_byte_ = std::chrono::steady_clock::now();
  if (standing_ == fellgrove::ConnectionPlaces::Standing::Silent && !in_.empty() && place_) {
    standing_ = fellgrove::ConnectionPlaces::Standing::Speaking;
    if (!shared_->places->raise(*place_, standing_)) return close();
  }
  take_bytes();
}

void HttpConnection::take_bytes() {
  const HttpServerLimits& limits = shared_->limits;
  if (phase_ == Phase::Head) {
    const auto end = in_.find("\r\n\r\n", scanned_);
    if (end == std::string::npos) {
      if (in_.size() > limits.max_head_bytes) return refuse({431, {}, {}});
      // Timed from its first byte; a head that comes whole in one read never moves the timer.
      if (!head_began_ && !in_.empty()) bound_from(last_byte_);
      scanned_ = in_.size() < 3 ? 0 : in_.size() - 3;
      return read_more();
    }
    if (end + 4 > limits.max_head_bytes) return refuse({431, {}, {}});
    auto parsed = parse_request_head(std::string_view(in_).substr(0, end + 2));
    in_.erase(0, end + 4);
    scanned_ = 0;
    head_began_.reset();
    if (!parsed) return refuse({parsed.error(), {}, {}});
    request_ = std::move(*parsed);
    keep_alive_ = request_.keep_alive;
    if (shared_->screen) {
      if (auto refusal = shared_->screen(request_)) return refuse(std::move(*refusal));
    }
    if (standing_ != fellgrove::ConnectionPlaces::Standing::Proven && proves_client(request_) && place_) {
      standing_ = fellgrove::ConnectionPlaces::Standing::Proven;
      if (!shared_->places->raise(*place_, standing_)) return close();  // a newcomer took the place just now
    }
    if (request_.content_length > limits.max_body_bytes) return refuse({413, {}, {}});
    // Reserved once, within the limit: growing by doubling moved the bytes already read each time
    // and took fresh pages for them again, and fresh pages are what a large body costs.
    if (request_.content_length > chunk_.size()) {
      in_.reserve(request_.content_length);
      advise_huge_pages(in_);
    }
    phase_ = Phase::Body;
  }
  if (phase_ == Phase::Body) {
    const std::size_t length = request_.content_length;
    if (in_.size() < length) return read_more();
    if (in_.size() == length) {
      request_.body = std::move(in_);
      in_.clear();
    } else {
      request_.body.assign(in_, 0, length);
      in_.erase(0, length);
    }
    dispatch();
  }
}

void HttpConnection::refuse(HttpResponse response) {
  keep_alive_ = false;
  phase_ = Phase::Closing;
  bound_from(std::chrono::steady_clock::now());  // the drain after it is bounded like a head
  write(serialize(response, false), false);
}

void HttpConnection::dispatch() {
  phase_ = Phase::Handling;
  shared_->handler(shared_from_this(), std::move(request_));
}

// Any thread. While a request is being handled nothing else uses the socket (no read or write is
// pending), so the answer goes out at once from the calling thread, as far as the socket takes it
// without waiting (the socket does not block); the rest, and the next read, go through the
// strand: after the current handler when called in it (no other thread is woken for it, and a
// pipelined request does not nest inside this call).
void HttpConnection::respond(HttpResponse response) {
  if (!open_) return;
  std::string bytes = serialize(response, keep_alive_);
  std::size_t sent = 0;
  std::error_code ec;
  while (sent < bytes.size() && !ec) sent += socket_.write_some(asio::buffer(bytes) + sent, ec);
  auto next = [self = shared_from_this(), bytes = std::move(bytes), sent, ec] {
    if (!self->open_ || self->streaming_ || self->phase_ != Phase::Handling) return;
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return self->close();
    if (sent < bytes.size() || self->writing_) return self->write(bytes.substr(sent), self->keep_alive_);
    if (self->keep_alive_) return self->await_request();
    self->drain_then_close();
  };
  if (strand_.running_in_this_thread()) {
    asio::defer(strand_, std::move(next));
  } else {
    asio::post(strand_, std::move(next));
  }
}

// Any thread.
void HttpConnection::shut() {
  asio::post(strand_, [self = shared_from_this()] { self->close(); });
}

// Any thread.
void HttpConnection::start_stream(std::vector<std::pair<std::string, std::string>> headers) {
  auto self = shared_from_this();
  asio::post(strand_, [self, headers = std::move(headers)] {
    if (!self->open_) return;
    self->streaming_ = true;
    std::string head = "HTTP/1.1 200 OK\r\n" SOLVENAR_NO_REFERRER;
    for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    self->write(std::move(head), false);
    // Notice a client that goes away: any read result ends the stream.
    self->socket_.async_read_some(asio::buffer(self->chunk_), [self](std::error_code, std::size_t) { self->close(); });
  });
}

// Any thread.
void HttpConnection::send_event(std::string chunk) {
  auto self = shared_from_this();
  asio::post(strand_, [self, chunk = std::move(chunk)]() mutable {
    if (self->open_ && self->streaming_) self->write(std::move(chunk), false);
  });
}

void HttpConnection::write(std::string bytes, bool then_read) {
  out_.emplace_back(std::move(bytes), then_read);
  if (!writing_) flush();
}

void HttpConnection::flush() {
  if (out_.empty() || !open_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(out_.front().first), [self](std::error_code ec, std::size_t) {
    if (ec) {
      self->close();
      return;
    }
    const bool then_read = self->out_.front().second;
    self->out_.pop_front();
    if (then_read) {
      self->await_request();
    } else if (!self->keep_alive_ && !self->streaming_ && self->out_.empty()) {
      self->writing_ = false;
      self->drain_then_close();
      return;
    }
    self->flush();
  });
}

void HttpConnection::drain_then_close() {
  if (phase_ != Phase::Closing) bound_from(std::chrono::steady_clock::now());
  phase_ = Phase::Closing;
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  auto self = shared_from_this();
  socket_.async_read_some(asio::buffer(chunk_), [self](std::error_code ec, std::size_t n) {
    self->drained_ += n;
    if (ec || !self->open_ || self->drained_ > kMaxDrainedBytes) {
      self->close();
      return;
    }
    self->last_byte_ = std::chrono::steady_clock::now();
    self->drain_then_close();
  });
}

// One timer per connection, re-armed rather than reset on every read: closes a connection that
// waits for a request (or for the rest of one) without a byte for the idle time, and one whose
// head (or the drain after a refusal) has taken the head time, however often its bytes come. A
// request being handled and an event stream are not idle.
void HttpConnection::watch_idle() {
  const auto& limits = shared_->limits;
  const bool waiting = !streaming_ && phase_ != Phase::Handling;
  const auto now = std::chrono::steady_clock::now();
  auto deadline = waiting ? last_byte_ + limits.idle_timeout : now + limits.idle_timeout;
  if (waiting && head_began_) deadline = std::min(deadline, *head_began_ + limits.head_timeout);
  if (const auto until = unproven_until()) deadline = std::min(deadline, waiting ? *until : now + limits.unproven_timeout);
  idle_timer_.expires_at(deadline);
  std::weak_ptr<HttpConnection> weak = weak_from_this();
  idle_timer_.async_wait([weak](std::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || !self->open_) return;
    const auto now = std::chrono::steady_clock::now();
    if (self->head_expired(now)) {
      // A short answer without waiting for the client, then the place is free.
      static constexpr std::string_view kTimeout =
          "HTTP/1.1 408 Request Timeout\r\n" SOLVENAR_NO_REFERRER "Content-Length: 0\r\nConnection: close\r\n\r\n";
      std::error_code ignored;
      if (self->phase_ == Phase::Head && !self->writing_) self->socket_.write_some(asio::buffer(kTimeout), ignored);
      self->close();
      return;
    }
    if (self->idle_expired(now)) {
      self->close();
      return;
    }
    self->watch_idle();
  });
}

// Starts the head time; the timer is brought forward when it would look later.
void HttpConnection::bound_from(std::chrono::steady_clock::time_point start) {
  head_began_ = start;
  if (idle_timer_.expiry() > start + shared_->limits.head_timeout) watch_idle();
}

bool HttpConnection::idle_expired(std::chrono::steady_clock::time_point now) const {
  const bool waiting = !streaming_ && phase_ != Phase::Handling;
  const auto until = unproven_until();
  return waiting && (now - last_byte_ >= shared_->limits.idle_timeout || (until && now >= *until));
}

// Until when an unproven connection may wait for a request; none for a proven one.
std::optional<std::chrono::steady_clock::time_point> HttpConnection::unproven_until() const {
  if (standing_ == fellgrove::ConnectionPlaces::Standing::Proven) return std::nullopt;
  return accepted_ + shared_->limits.unproven_timeout;
}

bool HttpConnection::proves_client(const HttpRequest& request) const {
  return !shared_->proof || shared_->proof(request);
}

bool HttpConnection::head_expired(std::chrono::steady_clock::time_point now) const {
  const bool bounded = !streaming_ && (phase_ == Phase::Head || phase_ == Phase::Closing);
  return bounded && head_began_ && now - *head_began_ >= shared_->limits.head_timeout;
}

void HttpConnection::close() {
  if (!open_) return;
  open_ = false;
  idle_timer_.cancel();
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  give_place_back();
  if (counted_) {
    counted_ = false;
    shared_->open_connections.fetch_sub(1);
  }
}

std::optional<std::chrono::milliseconds> accept_retry_delay(std::error_code ec, std::chrono::milliseconds previous) {
  using std::chrono::milliseconds;
  if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor || ec == std::errc::not_a_socket ||
      ec == std::errc::invalid_argument)
    return std::nullopt;
  if (ec == asio::error::connection_aborted || ec == std::errc::interrupted || ec == std::errc::protocol_error ||
      ec == asio::error::would_block || ec == asio::error::try_again)
    return milliseconds(0);
  return previous.count() == 0 ? milliseconds(10) : std::min(previous * 2, milliseconds(1000));
}

HttpServer::HttpServer(asio::io_context& io, const std::string& address, std::uint16_t port, Handler handler,
                       HttpScreen screen, HttpServerLimits limits, HttpConnectionPlace place, HttpProof proof)
    : io_(io), place_(place), acceptor_(io), retry_timer_(io), shared_(std::make_shared<HttpServerShared>()) {
  shared_->handler = std::move(handler);
  shared_->screen = std::move(screen);
  shared_->proof = std::move(proof);
  shared_->limits = limits;
  shared_->places.emplace(limits.max_connections, limits.max_unproven_connections);
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
}

HttpServer::~HttpServer() {
  stop_accepting();
  stop_connections();
}

void HttpServer::start_accepting() { accept(); }

void HttpServer::stop_accepting() {
  std::error_code ignored;
  retry_timer_.cancel();
  acceptor_.close(ignored);
}

void HttpServer::stop_connections() {
  auto& threads = shared_->threads;
  std::unique_lock lock(threads.mutex);
  threads.stopping = true;
  for (auto& r : threads.running) {
    if (auto c = r.connection.lock()) c->shut();
  }
  // A command still running holds its thread until it ends; one that waits on something that
  // will not come in time is abandoned with its loop.
  if (!threads.ended.wait_for(lock, std::chrono::seconds(2), [&] { return threads.running.empty(); })) {
    for (auto& r : threads.running) r.loop->stop();
  }
  threads.ended.wait(lock, [&] { return threads.alive == 0; });
}

// Decides what follows an accept: true when a connection came.
bool HttpServer::accepted(std::error_code ec) {
  if (!acceptor_.is_open()) return false;
  if (!ec) {
    retry_delay_ = std::chrono::milliseconds(0);
    return true;
  }
  const auto delay = accept_retry_delay(ec, retry_delay_);
  if (!delay) {
    stop_accepting();
    return false;
  }
  retry_delay_ = *delay;
  if (delay->count() == 0) {
    start_accepting();
    return false;
  }
  retry_timer_.expires_after(*delay);
  retry_timer_.async_wait([this](std::error_code wait_ec) {
    if (!wait_ec && acceptor_.is_open()) accept();
  });
  return false;
}

// What a new connection has sent by its accept decides how it stands: a whole head that the
// screen admits and the proof accepts makes it proven before a newcomer could take its place;
// any byte makes it speaking.
fellgrove::ConnectionPlaces::Standing HttpServer::standing_at_accept(asio::ip::tcp::socket& socket) {
  using Standing = fellgrove::ConnectionPlaces::Standing;
  peeked_.resize(shared_->limits.max_head_bytes);
  const ssize_t n = ::recv(socket.native_handle(), peeked_.data(), peeked_.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n <= 0) return Standing::Silent;
  const std::string_view arrived(peeked_.data(), static_cast<std::size_t>(n));
  const std::size_t end = arrived.find("\r\n\r\n");
  if (end == std::string_view::npos) return Standing::Speaking;
  const auto request = parse_request_head(arrived.substr(0, end + 2));
  if (!request || (shared_->screen && shared_->screen(*request))) return Standing::Speaking;
  return !shared_->proof || shared_->proof(*request) ? Standing::Proven : Standing::Speaking;
}

std::shared_ptr<HttpConnection> HttpServer::admit(asio::ip::tcp::socket socket, HttpConnection::Strand strand,
                                                  std::shared_ptr<asio::io_context> own_loop) {
  const auto standing = standing_at_accept(socket);
  auto connection = std::make_shared<HttpConnection>(std::move(strand), std::move(socket), shared_, std::move(own_loop));
  if (!connection->take_place(standing)) {
    connection->refuse_busy();
    return nullptr;
  }
  return connection;
}

void HttpServer::accept() {
  if (auto loop = place_ == HttpConnectionPlace::OwnThread ? new_own_loop() : nullptr) {
    return accept_on_own_thread(std::move(loop));
  }
  auto strand = asio::make_strand(io_.get_executor());
  acceptor_.async_accept(asio::any_io_executor(strand), [this, strand](std::error_code ec,
                                                                      asio::ip::tcp::socket socket) {
    if (!accepted(ec)) return;
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (auto connection = admit(std::move(socket), strand)) connection->start();
    accept();
  });
}

// A loop for a connection's own thread, when there is a place and the descriptors for it.
std::shared_ptr<asio::io_context> HttpServer::new_own_loop() {
  {
    std::lock_guard lock(shared_->threads.mutex);
    if (shared_->threads.alive >= shared_->limits.max_own_threads) return nullptr;
  }
  try {
    return std::make_shared<asio::io_context>(1);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

// The socket is accepted straight onto the loop of the thread that will serve it.
void HttpServer::accept_on_own_thread(std::shared_ptr<asio::io_context> loop) {
  acceptor_.async_accept(loop->get_executor(), [this, loop](std::error_code ec, asio::ip::tcp::socket socket) mutable {
    if (!accepted(ec)) return;
    std::error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (auto connection = admit(std::move(socket), asio::make_strand(loop->get_executor()), loop)) {
      auto shared = shared_;
      auto& threads = shared->threads;
      std::unique_lock lock(threads.mutex);
      if (!threads.stopping) {
        auto place = threads.running.insert(threads.running.end(), HttpConnectionThreads::Running{loop.get(), connection});
        ++threads.alive;
        lock.unlock();
        try {
          std::thread([shared, loop = std::move(loop), connection = std::move(connection), place]() mutable {
            connection->start();
            connection.reset();
            loop->run();
            auto& threads = shared->threads;
            {
              std::lock_guard guard(threads.mutex);
              threads.running.erase(place);
            }
            loop.reset();  // the connection keeps it while anything holds the connection
            std::lock_guard guard(threads.mutex);
            --threads.alive;
            threads.ended.notify_all();
          }).detach();
        } catch (const std::system_error&) {
          // No thread to be had: the connection goes as one beyond the cap would.
          std::lock_guard guard(threads.mutex);
          threads.running.erase(place);
          --threads.alive;
        }
      }
    }
    accept();
  });
}

}  // namespace solvenar
