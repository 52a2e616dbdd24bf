#pragma once
// A small HTTP/1.1 server for the headless host. It accepts on one asio io_context (the host's
// loop thread) and runs each connection in a strand of its own, on the loop or on a thread of its
// own with an event loop of its own (the host's choice: a connection reads, handles and answers
// one request at a time, so a command run on its thread stalls no other connection, and a cheap
// one is answered with no hand-off between threads at all). It binds only the address it is given
// (the host gives loopback), reads one request at a time per connection (keep-alive), lets the
// screen judge each request's head before any body byte is read, and hands admitted requests to
// the handler, in the connection's strand, which answers then or later, from any thread,
// through the connection's `respond`, or turns it into an event stream.
//
// Bounds: the head and the body have size limits (431 and 413), a body's buffer is reserved once
// for its declared length but takes memory only as its bytes arrive, a connection that waits for
// a request without a byte for the idle time is closed, a head that is still incomplete the head
// time after its first byte is answered 408 and closed (so clients that trickle a byte at a time
// cannot hold the cap), and accept errors that can pass (out of descriptors or memory) wait before
// the next accept.
//
// Places: each connection holds one of the cap's places (ConnectionPlaces). Until a head that the
// proof accepts (the host's: one carrying its token) has come on it, a connection is unproven: the
// unproven hold at most a small share of the places, a newcomer takes the place of the oldest
// unproven one (one that has sent nothing first) when it needs one, and an unproven connection
// waits for a request at most the unproven time from its accept. A head that has come whole by the
// accept is judged there, so a proven client's new connection is never the one that gives way.
// Only when every place is held by a proven connection is a newcomer answered 503 and closed.
//
// Every head it writes says "Referrer-Policy: no-referrer": the host's page address holds its
// access token, which the browser would otherwise send on in Referer headers.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <functional>
#include <memory>
#include <mutex>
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
#include "support/connection_places.hpp"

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
  std::chrono::milliseconds head_timeout = std::chrono::seconds(10);
  // Places that unproven connections may hold, and how long one may wait for a request.
  std::size_t max_unproven_connections = 16;
  std::chrono::milliseconds unproven_timeout = std::chrono::seconds(3);
  // Connections with a thread of their own at once (each loop takes three descriptors more); the
  // rest share the accepting loop. A browser opens six to a site.
  std::size_t max_own_threads = 16;
};

class HttpConnection;
using HttpHandler = std::function<void(std::shared_ptr<HttpConnection>, HttpRequest)>;
// Judges a request by its head alone: a response refuses it (the body is never read), nothing
// admits it.
using HttpScreen = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
// Whether a head the screen admitted proves its client the server's own: its connection keeps its
// place from then on. Without one, every admitted head does.
using HttpProof = std::function<bool(const HttpRequest&)>;

// The connections that run on threads of their own, so that the server can end them.
struct HttpConnectionThreads {
  struct Running {
    asio::io_context* loop;
    std::weak_ptr<HttpConnection> connection;
  };
  std::mutex mutex;
  std::condition_variable ended;
  std::list<Running> running;  // threads whose loop runs
  std::size_t alive = 0;       // threads not yet past their loop's end
  bool stopping = false;
};

// What the server and its connections share; connections may outlive the server.
struct HttpServerShared {
  HttpHandler handler;
  HttpScreen screen;
  HttpProof proof;
  HttpServerLimits limits;
  std::optional<fellgrove::ConnectionPlaces> places;  // made with the limits
  std::atomic<std::size_t> open_connections{0};
  HttpConnectionThreads threads;
};

// Where connections run: on the accepting loop, or each on a thread of its own while there are
// places (see `max_own_threads`) and descriptors for them, else on the accepting loop.
enum class HttpConnectionPlace { Loop, OwnThread };

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  using Strand = asio::strand<asio::any_io_executor>;

  // `socket` runs on `strand`; `own_loop`, when given, is the loop they belong to, kept as long as
  // the connection is.
  HttpConnection(Strand strand, asio::ip::tcp::socket socket, std::shared_ptr<HttpServerShared> shared,
                 std::shared_ptr<asio::io_context> own_loop = nullptr);
  ~HttpConnection();

  // Before `start`, on the accepting thread: takes a place for the connection at its standing;
  // false when there is none.
  bool take_place(fellgrove::ConnectionPlaces::Standing standing);
  // Before `start`, instead of it: answers 503 at once and closes.
  void refuse_busy();
  // Any thread: starts reading in the strand.
  void start();

  // Sends the response (from any thread) and reads the next request unless the client asked to
  // close. Call once per request.
  void respond(HttpResponse response);

  // Sends the head of an event stream; afterwards only `send_event` writes. Any thread.
  void start_stream(std::vector<std::pair<std::string, std::string>> headers);
  void send_event(std::string chunk);
  bool open() const { return open_.load(); }
  // Any thread: closes the connection in its strand.
  void shut();
  // The connection's strand: work run there never races the connection's own.
  asio::any_io_executor executor() const { return strand_; }
  bool on_own_thread() const { return own_loop_ != nullptr; }

 private:
  enum class Phase { Head, Body, Handling, Closing };

  // Strand only, from here on.
  void begin();
  void await_request();
  void read_more();
  void took(std::error_code ec);  // after a read
  void take_bytes();
  void refuse(HttpResponse response);
  void dispatch();
  void write(std::string bytes, bool then_read);
  void flush();
  void drain_then_close();
  void watch_idle();
  void bound_from(std::chrono::steady_clock::time_point start);
  bool idle_expired(std::chrono::steady_clock::time_point now) const;
  bool head_expired(std::chrono::steady_clock::time_point now) const;
  std::optional<std::chrono::steady_clock::time_point> unproven_until() const;
  bool proves_client(const HttpRequest& request) const;
  void give_place_back();
  void close();

  std::shared_ptr<asio::io_context> own_loop_;  // first: it goes after everything that uses it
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
  std::chrono::steady_clock::time_point accepted_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_byte_;
  std::optional<std::chrono::steady_clock::time_point> head_began_;  // first byte of the head being read
  bool keep_alive_ = true;
  bool streaming_ = false;
  std::atomic<bool> open_ = true;  // read by the host from its loop thread
  bool counted_ = true;
  std::optional<fellgrove::ConnectionPlaces::Place> place_;
  fellgrove::ConnectionPlaces::Standing standing_ = fellgrove::ConnectionPlaces::Standing::Silent;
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
  HttpServer(asio::io_context& io, const std::string& address, std::uint16_t port, Handler handler,
             HttpScreen screen = {}, HttpServerLimits limits = {},
             HttpConnectionPlace place = HttpConnectionPlace::Loop, HttpProof proof = {});
  ~HttpServer();

  // The bound port, kept from the start: screens on connections' threads ask for it while
  // accepting may already have stopped.
  std::uint16_t port() const { return port_; }
  void start_accepting();
  void stop_accepting();
  // Closes the connections that run on threads of their own and waits for their threads to
  // finish their work. Call with accepting stopped.
  void stop_connections();
  std::size_t open_connections() const { return shared_->open_connections.load(); }

 private:
  void accept();
  void accept_on_own_thread(std::shared_ptr<asio::io_context> loop);
  std::shared_ptr<asio::io_context> new_own_loop();
  bool accepted(std::error_code ec);  // false: no connection came, and what comes next is arranged
  // The accepted connection with its place, or none when it was answered 503 for want of one.
  std::shared_ptr<HttpConnection> admit(asio::ip::tcp::socket socket, HttpConnection::Strand strand,
                                        std::shared_ptr<asio::io_context> own_loop = nullptr);
  fellgrove::ConnectionPlaces::Standing standing_at_accept(asio::ip::tcp::socket& socket);

  asio::io_context& io_;
  HttpConnectionPlace place_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  asio::steady_timer retry_timer_;
  std::chrono::milliseconds retry_delay_{0};
  std::shared_ptr<HttpServerShared> shared_;
  std::string peeked_;  // the loop thread's: what a new connection has sent by its accept
};

}  // namespace solvenar
