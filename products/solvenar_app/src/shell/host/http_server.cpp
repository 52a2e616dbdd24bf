#include "shell/host/http_server.hpp"

#include <asio/defer.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <algorithm>

namespace solvenar {
namespace {

// Bytes read and dropped after a refusal, so the client sees the answer rather than a reset.
constexpr std::size_t kMaxDrainedBytes = 1024 * 1024;

std::string serialize(const HttpResponse& r, bool keep_alive) {
  std::string out;
  out.reserve(160 + r.body.size());
  out.append("HTTP/1.1 ").append(std::to_string(r.status)).append(" ").append(http_status_text(r.status)).append("\r\n");
  for (const auto& [k, v] : r.headers) out.append(k).append(": ").append(v).append("\r\n");
  out.append("Content-Length: ").append(std::to_string(r.body.size())).append("\r\n");
  out.append(keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n");
  out.append(r.body);
  return out;
}

}  // namespace

std::string_view http_status_text(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
  }
}

HttpConnection::HttpConnection(Strand strand, asio::ip::tcp::socket socket, std::shared_ptr<HttpServerShared> shared)
    : strand_(std::move(strand)), socket_(std::move(socket)), idle_timer_(strand_), shared_(std::move(shared)) {
  shared_->open_connections.fetch_add(1);
}

HttpConnection::~HttpConnection() {
  if (counted_) shared_->open_connections.fetch_sub(1);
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
  socket_.async_read_some(asio::buffer(chunk_), [self](std::error_code ec, std::size_t n) {
    if (ec || !self->open_) {
      self->close();
      return;
    }
    self->last_byte_ = std::chrono::steady_clock::now();
    self->in_.append(self->chunk_.data(), n);
    self->take_bytes();
  });
}

void HttpConnection::take_bytes() {
  const HttpServerLimits& limits = shared_->limits;
  if (phase_ == Phase::Head) {
    const auto end = in_.find("\r\n\r\n", scanned_);
    if (end == std::string::npos) {
      if (in_.size() > limits.max_head_bytes) return refuse({431, {}, {}});
      scanned_ = in_.size() < 3 ? 0 : in_.size() - 3;
      return read_more();
    }
    if (end + 4 > limits.max_head_bytes) return refuse({431, {}, {}});
    auto parsed = parse_request_head(std::string_view(in_).substr(0, end + 2));
    in_.erase(0, end + 4);
    scanned_ = 0;
    if (!parsed) return refuse({parsed.error(), {}, {}});
    request_ = std::move(*parsed);
    keep_alive_ = request_.keep_alive;
    if (shared_->screen) {
      if (auto refusal = shared_->screen(request_)) return refuse(std::move(*refusal));
    }
    if (request_.content_length > limits.max_body_bytes) return refuse({413, {}, {}});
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
void HttpConnection::start_stream(std::vector<std::pair<std::string, std::string>> headers) {
  auto self = shared_from_this();
  asio::post(strand_, [self, headers = std::move(headers)] {
    if (!self->open_) return;
    self->streaming_ = true;
    std::string head = "HTTP/1.1 200 OK\r\n";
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
// waits for a request (or for the rest of one) without a byte for the idle time. A request being
// handled and an event stream are not idle.
void HttpConnection::watch_idle() {
  const auto idle = shared_->limits.idle_timeout;
  const bool waiting = !streaming_ && phase_ != Phase::Handling;
  idle_timer_.expires_at(waiting ? last_byte_ + idle : std::chrono::steady_clock::now() + idle);
  std::weak_ptr<HttpConnection> weak = weak_from_this();
  idle_timer_.async_wait([weak](std::error_code ec) {
    auto self = weak.lock();
    if (ec || !self || !self->open_) return;
    const bool waiting = !self->streaming_ && self->phase_ != Phase::Handling;
    if (waiting && std::chrono::steady_clock::now() - self->last_byte_ >= self->shared_->limits.idle_timeout) {
      self->close();
      return;
    }
    self->watch_idle();
  });
}

void HttpConnection::close() {
  if (!open_) return;
  open_ = false;
  idle_timer_.cancel();
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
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
                       HttpScreen screen, HttpServerLimits limits, std::optional<asio::any_io_executor> connections)
    : connections_(connections.value_or(io.get_executor())), acceptor_(io), retry_timer_(io),
      shared_(std::make_shared<HttpServerShared>()) {
  shared_->handler = std::move(handler);
  shared_->screen = std::move(screen);
  shared_->limits = limits;
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
}

std::uint16_t HttpServer::port() const { return acceptor_.local_endpoint().port(); }

void HttpServer::start_accepting() { accept(); }

void HttpServer::stop_accepting() {
  std::error_code ignored;
  retry_timer_.cancel();
  acceptor_.close(ignored);
}

void HttpServer::accept() {
  auto strand = asio::make_strand(connections_);
  acceptor_.async_accept(asio::any_io_executor(strand), [this, strand](std::error_code ec,
                                                                      asio::ip::tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (ec) {
      const auto delay = accept_retry_delay(ec, retry_delay_);
      if (!delay) {
        stop_accepting();
        return;
      }
      retry_delay_ = *delay;
      if (delay->count() == 0) {
        accept();
        return;
      }
      retry_timer_.expires_after(*delay);
      retry_timer_.async_wait([this](std::error_code wait_ec) {
        if (!wait_ec && acceptor_.is_open()) accept();
      });
      return;
    }
    retry_delay_ = std::chrono::milliseconds(0);
    if (shared_->open_connections.load() >= shared_->limits.max_connections) {
      refuse_busy(std::move(socket));
    } else {
      std::error_code ignored;
      socket.set_option(asio::ip::tcp::no_delay(true), ignored);
      std::make_shared<HttpConnection>(strand, std::move(socket), shared_)->start();
    }
    accept();
  });
}

// Beyond the cap: one short answer without waiting for the client, then the socket is closed.
void HttpServer::refuse_busy(asio::ip::tcp::socket socket) {
  static constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  std::error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(kBusy), ignored);
  socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace solvenar
