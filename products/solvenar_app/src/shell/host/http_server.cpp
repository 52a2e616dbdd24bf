#include "shell/host/http_server.hpp"

#include <asio/post.hpp>
#include <asio/streambuf.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>

#include <array>
#include <charconv>
#include <istream>
#include <ostream>

#include "support/text.hpp"

namespace solvenar {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxBody = 128 * 1024 * 1024;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string serialize(const HttpResponse& r, bool keep_alive) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + std::string(http_status_text(r.status)) + "\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  out += r.body;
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
    default: return "Error";
  }
}

std::string HttpRequest::header(std::string_view lower_name) const {
  auto it = headers.find(std::string(lower_name));
  return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::query_param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

HttpConnection::HttpConnection(asio::io_context& io, asio::ip::tcp::socket socket,
                               std::function<void(std::shared_ptr<HttpConnection>, HttpRequest)> handler)
    : io_(io), socket_(std::move(socket)), handler_(std::move(handler)) {}

void HttpConnection::start() { read_head(); }

void HttpConnection::read_head() {
  auto self = shared_from_this();
  auto buffer = std::make_shared<asio::streambuf>(kMaxHead);
  if (!in_.empty()) {
    std::ostream os(buffer.get());
    os << in_;
    in_.clear();
  }
  asio::async_read_until(socket_, *buffer, "\r\n\r\n", [self, buffer](std::error_code ec, std::size_t head_size) {
    if (ec) {
      if (ec == asio::error::not_found) self->respond({431, {}, {}});
      else self->close();
      return;
    }
    std::string all(asio::buffers_begin(buffer->data()), asio::buffers_end(buffer->data()));
    std::string head = all.substr(0, head_size);
    self->in_ = all.substr(head_size);
    HttpRequest req;
    std::string_view h = head;
    auto line_end = h.find("\r\n");
    std::string_view request_line = h.substr(0, line_end);
    auto sp1 = request_line.find(' ');
    auto sp2 = request_line.find(' ', sp1 == std::string_view::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) {
      self->keep_alive_ = false;
      self->respond({400, {}, {}});
      return;
    }
    req.method = std::string(request_line.substr(0, sp1));
    req.target = std::string(request_line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string_view version = request_line.substr(sp2 + 1);
    auto q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    h.remove_prefix(line_end + 2);
    while (!h.empty()) {
      auto end = h.find("\r\n");
      std::string_view line = h.substr(0, end);
      if (line.empty()) break;
      auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        req.headers[fellgrove::text::ascii_lowercase(trim(line.substr(0, colon)))] = std::string(trim(line.substr(colon + 1)));
      }
      if (end == std::string_view::npos) break;
      h.remove_prefix(end + 2);
    }
    const std::string connection = fellgrove::text::ascii_lowercase(req.header("connection"));
    self->keep_alive_ = version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    std::size_t length = 0;
    if (const std::string cl = req.header("content-length"); !cl.empty()) {
      auto [p, err] = std::from_chars(cl.data(), cl.data() + cl.size(), length);
      if (err != std::errc() || p != cl.data() + cl.size()) {
        self->keep_alive_ = false;
        self->respond({400, {}, {}});
        return;
      }
    }
    if (length > kMaxBody) {
      self->keep_alive_ = false;
      self->respond({413, {}, {}});
      return;
    }
    self->request_ = std::move(req);
    self->read_body(length);
  });
}

void HttpConnection::read_body(std::size_t length) {
  if (in_.size() >= length) {
    request_.body = in_.substr(0, length);
    in_.erase(0, length);
    dispatch();
    return;
  }
  auto self = shared_from_this();
  const std::size_t missing = length - in_.size();
  auto buffer = std::make_shared<std::string>(missing, '\0');
  asio::async_read(socket_, asio::buffer(*buffer), [self, buffer, length](std::error_code ec, std::size_t) {
    if (ec) {
      self->close();
      return;
    }
    self->in_ += *buffer;
    self->read_body(length);
  });
}

void HttpConnection::dispatch() { handler_(shared_from_this(), std::move(request_)); }

void HttpConnection::respond(HttpResponse response) {
  auto self = shared_from_this();
  asio::post(io_, [self, response = std::move(response)] {
    if (!self->open_ || self->streaming_) return;
    self->write(serialize(response, self->keep_alive_), self->keep_alive_);
  });
}

void HttpConnection::start_stream(std::vector<std::pair<std::string, std::string>> headers) {
  auto self = shared_from_this();
  asio::post(io_, [self, headers = std::move(headers)] {
    if (!self->open_) return;
    self->streaming_ = true;
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (const auto& [k, v] : headers) head += k + ": " + v + "\r\n";
    head += "Connection: keep-alive\r\n\r\n";
    self->write(std::move(head), false);
    // Notice a client that goes away: any read result ends the stream.
    auto sink = std::make_shared<std::array<char, 256>>();
    self->socket_.async_read_some(asio::buffer(*sink), [self, sink](std::error_code, std::size_t) { self->close(); });
  });
}

void HttpConnection::send_event(std::string chunk) {
  auto self = shared_from_this();
  asio::post(io_, [self, chunk = std::move(chunk)]() mutable {
    if (self->open_ && self->streaming_) self->write(std::move(chunk), false);
  });
}

// Loop thread only.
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
    if (then_read) self->read_head();
    else if (!self->keep_alive_ && !self->streaming_ && self->out_.empty()) {
      self->close();
      return;
    }
    self->flush();
  });
}

void HttpConnection::close() {
  if (!open_) return;
  open_ = false;
  std::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

HttpServer::HttpServer(asio::io_context& io, const std::string& address, std::uint16_t port, Handler handler)
    : io_(io), acceptor_(io), handler_(std::move(handler)) {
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
  acceptor_.close(ignored);
}

void HttpServer::accept() {
  acceptor_.async_accept([this](std::error_code ec, asio::ip::tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (!ec) {
      socket.set_option(asio::ip::tcp::no_delay(true));
      std::make_shared<HttpConnection>(io_, std::move(socket), handler_)->start();
    }
    accept();
  });
}

}  // namespace solvenar
