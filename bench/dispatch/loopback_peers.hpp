#pragma once
// The two ends that the host's round trips are measured between and against: a keep-alive
// loopback client, a floor server that shares no code with the host (plain blocking sockets on
// one thread, answering every request with the same bytes), and the host itself in this process.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "assets/embedded_asset_table.hpp"
#include "shell/host/host_shell.hpp"

namespace solvenar::bench {

// A token as long as the host's, for requests to the floor server (which reads none).
inline constexpr std::string_view kFloorToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

// POST /ipc of `body` to a server on `port`, with `token` as the IPC header and the Host the host
// checks.
inline std::string ipc_request_to(int port, std::string_view token, std::string_view body) {
  return "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Solvenar-IPC: " +
         std::string(token) + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// A keep-alive loopback client: one request, the whole answer.
class Client {
 public:
  explicit Client(int port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }
  // The answer's head and body.
  std::string request(const std::string& bytes) {
    asio::write(socket_, asio::buffer(bytes));
    const std::size_t head = asio::read_until(socket_, buffer_, "\r\n\r\n");
    std::string text(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + head);
    buffer_.consume(head);
    std::size_t length = 0;
    auto at = text.find("Content-Length: ");
    if (at == std::string::npos) at = text.find("content-length: ");
    if (at != std::string::npos) length = std::stoul(text.substr(at + 16));
    if (buffer_.size() < length) asio::read(socket_, buffer_, asio::transfer_exactly(length - buffer_.size()));
    text.append(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + length);
    buffer_.consume(length);
    return text;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::streambuf buffer_;
};

// Reads each request whole (head and Content-Length body) and answers `answer`; one connection
// at a time, kept alive.
class FloorServer {
 public:
  explicit FloorServer(std::string answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FloorServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (const int c = connection_.load(); c >= 0) ::shutdown(c, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      const int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      const int one = 1;
      ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      connection_ = c;
      answer_requests(c);
      connection_ = -1;
      ::close(c);
    }
  }
  void answer_requests(int c) {
    std::string in;
    std::string chunk(256 * 1024, '\0');
    while (true) {
      const auto end = in.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto at = in.find("Content-Length: ");
        const std::size_t length = at < end ? std::stoul(in.substr(at + 16, 20)) : 0;
        if (in.size() >= end + 4 + length) {
          std::string body = in.substr(end + 4, length);  // a server holds the body it was sent
          in.erase(0, end + 4 + length);
          for (std::size_t sent = 0; sent < answer_.size();) {
            const auto n = ::send(c, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
          }
          continue;
        }
      }
      const auto n = ::recv(c, chunk.data(), chunk.size(), 0);
      if (n <= 0) return;
      in.append(chunk.data(), static_cast<std::size_t>(n));
    }
  }

  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connection_ = -1;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// The host in this process, on a data folder of its own (several may run at once), its loop on a
// thread.
class RunningHost {
 public:
  RunningHost() : folder_(new_folder()) {
    SetupServices services = default_setup_services();
    services.read_configuration = [folder = folder_]() -> fellgrove::Result<fellgrove::Configuration> {
      fellgrove::Configuration c;
      c.boot.user_data_folder = folder.string();
      return c;
    };
    host_ = std::make_unique<HostShell>(build_app_context(embedded_front_end()), ListenAddress{}, services);
    ready_ = host_->setup().has_value();
    if (!ready_) return;
    host_->start_serving();
    loop_ = std::thread([this] { host_->io().run(); });
  }
  ~RunningHost() {
    if (ready_) {
      host_->io().stop();
      loop_.join();
    }
    host_.reset();
    std::filesystem::remove_all(folder_);
  }
  bool ready() const { return ready_; }
  int port() const { return host_->port(); }

  // POST /ipc of `body` with the right token and Host.
  std::string ipc_request(std::string_view body) const { return ipc_request_to(port(), host_->token(), body); }

 private:
  static std::filesystem::path new_folder() {
    static std::atomic<int> started = 0;
    return std::filesystem::temp_directory_path() /
           ("solvenar-bench-host-" + std::to_string(::getpid()) + "-" + std::to_string(started++));
  }

  std::filesystem::path folder_;
  std::unique_ptr<HostShell> host_;
  bool ready_ = false;
  std::thread loop_;
};

}  // namespace solvenar::bench
