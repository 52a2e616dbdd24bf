#pragma once
// A small HTTP/1.1 server for the headless host. It accepts on one asio io_context (the host's
// loop thread) and runs each connection in a strand of its own on the connections' executor
// (the loop's by default; the host gives the command runtime's workers, so a command starts on
// the thread that read its request, without a hand-off). It binds only the address it is given
// (the host gives loopback), reads one request at a time per connection (keep-alive), lets the
// screen judge each request's head before any body byte is read, and hands admitted requests to
// the handler, in the connection's strand, which answers then or later, from any thread,
// through the connection's `respond`, or turns it into an event stream.
//
// Bounds: the head and the body have size limits (431 and 413), a body grows only as its bytes
// arrive, connections beyond the cap are answered 503 and closed, a connection that waits for a
// request without a byte for the idle time is closed, and accept errors that can pass (out of
// descriptors or memory) wait before the next accept.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

#include "shell/host/http_request.hpp"

namespace solvenar {

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpServerLimits {
  std::size_t max_head_bytes = 64 * 1024;
  std::size_t max_body_bytes = 32 * 1024 * 1024;
  std::size_t max_connections = 128;
  std::chrono::milliseconds idle_timeout = std::chrono::seconds(30);
};

class HttpConnection;
using HttpHandler = std::function<void(std::shared_ptr<HttpConnection>, HttpRequest)>;
// Judges a request by its head alone: a response refuses it (the body is never read), nothing
// admits it.
using HttpScreen = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

// What the server and its connections share; connections may outlive the server.
struct HttpServerShared {
  HttpHandler handler;
  HttpScreen screen;
  HttpServerLimits limits;
  std::atomic<std::size_t> open_connections{0};
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  using Strand = asio::strand<asio::any_io_executor>;

  // `socket` runs on `strand`.
  HttpConnection(Strand strand, asio::ip::tcp::socket socket, std::shared_ptr<HttpServerShared> shared);
  ~HttpConnection();

  // Any thread: starts reading in the strand.
  void start();

  // Sends the response (from any thread) and reads the next request unless the client asked to
  // close. Call once per request.
  void respond(HttpResponse response);

  // Sends the head of an event stream; afterwards only `send_event` writes. Any thread.
  void start_stream(std::vector<std::pair<std::string, std::string>> headers);
  void send_event(std::string chunk);
  bool open() const { return open_.load(); }

 private:
  enum class Phase { Head, Body, Handling, Closing };

  // Strand only, from here on.
  void begin();
  void await_request();
  void read_more();
  void take_bytes();
  void refuse(HttpResponse response);
  void dispatch();
  void write(std::string bytes, bool then_read);
  void flush();
  void drain_then_close();
  void watch_idle();
  void close();

  Strand strand_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer idle_timer_;
  std::shared_ptr<HttpServerShared> shared_;
  std::array<char, 16 * 1024> chunk_{};
  std::string in_;
  std::size_t scanned_ = 0;  // bytes of in_ already searched for the head's end
  std::size_t drained_ = 0;  // bytes dropped after a refusal
  HttpRequest request_;
  Phase phase_ = Phase::Head;
  std::chrono::steady_clock::time_point last_byte_;
  bool keep_alive_ = true;
  bool streaming_ = false;
  std::atomic<bool> open_ = true;  // read by the host from its loop thread
  bool counted_ = true;
  std::deque<std::pair<std::string, bool>> out_;
  bool writing_ = false;
};

// How long to wait before accepting again after `ec`: zero for faults of one connection, a
// doubling wait (from 10 ms up to 1 s, after `previous`) for a shortage of descriptors, memory
// or buffers and for faults not known, nothing when the listening socket itself is gone.
std::optional<std::chrono::milliseconds> accept_retry_delay(std::error_code ec, std::chrono::milliseconds previous);

class HttpServer {
 public:
  using Handler = HttpHandler;

  // Binds `address:port` (port 0: any free port); throws asio's error when it cannot.
  // Connections run on `connections` (default: `io`).
  HttpServer(asio::io_context& io, const std::string& address, std::uint16_t port, Handler handler,
             HttpScreen screen = {}, HttpServerLimits limits = {},
             std::optional<asio::any_io_executor> connections = std::nullopt);

  std::uint16_t port() const;
  void start_accepting();
  void stop_accepting();
  std::size_t open_connections() const { return shared_->open_connections.load(); }

 private:
  void accept();
  void refuse_busy(asio::ip::tcp::socket socket);

  asio::any_io_executor connections_;
  asio::ip::tcp::acceptor acceptor_;
  asio::steady_timer retry_timer_;
  std::chrono::milliseconds retry_delay_{0};
  std::shared_ptr<HttpServerShared> shared_;
};

std::string_view http_status_text(int status);

}  // namespace solvenar
