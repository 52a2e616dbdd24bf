#pragma once
// The headless host: the program's back end without a window, serving the embedded front end and
// the command bridge over loopback HTTP to a browser.
//
//   GET /, /index.html, /assets/...   the embedded files (Host header must be the listening
//                                      address)
//   POST /ipc                          {"cmd", "args"} with header X-Solvenar-IPC: TOKEN ->
//                                      {"ok":true,"value":..} or {"ok":false,"error":".."}
//   GET /events?ipc=TOKEN              text/event-stream of data: {"event","payload"} lines
//
// TOKEN is random per start. A wrong token or a foreign Host header answers 403. A connection
// that has not carried the token keeps its place only as long as others do not need it (see
// HttpServer), so other accounts' connections cannot crowd the member's page out. The URL
// opener prints "open-url: URL" on standard output. The loop (accepting, signals, the list of
// event streams) runs on the calling thread; each connection runs on a thread of its own, and a
// command runs on the thread of the connection that asked for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>
#include <asio/steady_timer.hpp>

#include "commands/shell_handle.hpp"
#include "lib/shell_core.hpp"
#include "lib/url_opener.hpp"
#include "shell/host/http_server.hpp"

namespace solvenar {

// Writes "open-url: URL" lines to standard output, one at a time.
class StdoutUrlOpener : public UrlOpener {
 public:
  fellgrove::Status open(std::string_view url) override;

 private:
  std::mutex mutex_;
};

struct ListenAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
};

// "127.0.0.1:PORT" (any 127.x.y.z loopback address); nothing for anything else.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

class HostShell : public ShellHandle {
 public:
  HostShell(AppContext context, ListenAddress address, SetupServices services = default_setup_services());
  ~HostShell() override;

  // Runs the setup step, starts serving and prints the ready line; then runs the loop until the
  // program is asked to end (it ends the process). Errors: the setup step's text.
  std::expected<void, std::string> setup();
  [[noreturn]] void serve();

  // Starts accepting (and handling SIGTERM) without running the loop; for callers that run
  // `io()` themselves, like benchmarks.
  void start_serving();
  asio::io_context& io() { return io_; }

  std::uint16_t port() const { return server_->port(); }
  const std::string& token() const { return token_; }
  std::string ready_line() const;

  void emit(std::string_view event, const nlohmann::ordered_json& payload) override;
  void exit(int code) override;
  fellgrove::Status open_url(std::string_view url) override;

 private:
  void handle(std::shared_ptr<HttpConnection> connection, HttpRequest request);
  std::optional<HttpResponse> screen(const HttpRequest& request) const;
  bool host_allowed(const HttpRequest& request) const;
  bool carries_token(const HttpRequest& request) const;

  // The core (and with it the workers) outlives the loop, whose pending handlers may still hold
  // connections when the host goes.
  std::unique_ptr<ShellCore> core_;
  asio::io_context io_;
  ListenAddress address_;
  std::string token_;
  std::unique_ptr<HttpServer> server_;
  std::string listening_host_;  // "HOST:PORT": the one Host header a request may carry
  StdoutUrlOpener opener_;
  asio::signal_set signals_;
  asio::steady_timer exit_timer_;
  std::vector<std::shared_ptr<HttpConnection>> streams_;  // loop thread only
  // Streams begun and not yet dropped from `streams_`: while there are none, an event has no
  // one to reach and is not written or handed to the loop.
  std::atomic<std::size_t> open_streams_ = 0;
};

}  // namespace solvenar
