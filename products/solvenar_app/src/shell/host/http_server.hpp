#pragma once
// A small HTTP/1.1 server for the headless host, on one asio io_context (the host's loop
// thread). It binds only the address it is given (the host gives loopback), reads one request
// at a time per connection (keep-alive), and hands each to the handler, which answers later,
// from any thread, through the connection's `respond`, or turns it into an event stream.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace solvenar {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;

  // A header value, empty when absent.
  std::string header(std::string_view lower_name) const;
  // A query parameter, without percent-decoding; empty when absent.
  std::string query_param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(asio::io_context& io, asio::ip::tcp::socket socket,
                 std::function<void(std::shared_ptr<HttpConnection>, HttpRequest)> handler);

  void start();

  // Sends the response (from any thread) and reads the next request unless the client asked to
  // close. Call once per request.
  void respond(HttpResponse response);

  // Sends the head of an event stream; afterwards only `send_event` writes. Any thread.
  void start_stream(std::vector<std::pair<std::string, std::string>> headers);
  void send_event(std::string chunk);
  bool open() const { return open_; }

 private:
  void read_head();
  void read_body(std::size_t length);
  void dispatch();
  void write(std::string bytes, bool then_read);
  void flush();
  void close();

  asio::io_context& io_;
  asio::ip::tcp::socket socket_;
  std::function<void(std::shared_ptr<HttpConnection>, HttpRequest)> handler_;
  std::string in_;
  HttpRequest request_;
  bool keep_alive_ = true;
  bool streaming_ = false;
  bool open_ = true;
  std::deque<std::pair<std::string, bool>> out_;
  bool writing_ = false;
};

class HttpServer {
 public:
  using Handler = std::function<void(std::shared_ptr<HttpConnection>, HttpRequest)>;

  // Binds `address:port` (port 0: any free port); throws asio's error when it cannot.
  HttpServer(asio::io_context& io, const std::string& address, std::uint16_t port, Handler handler);

  std::uint16_t port() const;
  void start_accepting();
  void stop_accepting();

 private:
  void accept();

  asio::io_context& io_;
  asio::ip::tcp::acceptor acceptor_;
  Handler handler_;
};

std::string_view http_status_text(int status);

}  // namespace solvenar
