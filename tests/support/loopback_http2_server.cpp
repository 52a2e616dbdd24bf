/*
 * Runs nghttpd as a child process over a temporary folder that holds its key, certificate, served
 * files and log. The constructor fills the folder, picks a port and forks; ready() then polls that
 * port until a connection succeeds, so it belongs before the first request. The child's output
 * goes to log.txt, and the counting methods read that file afresh on each call, so they reflect
 * what the server has written so far. The destructor stops the child before it deletes the folder.
 */
#include "loopback_http2_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

namespace fellgrove::testing {

namespace {

constexpr const char* kServerBinary = "/usr/sbin/nghttpd";

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A port nobody listens on now; the child binds it a moment later.
std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  std::uint16_t port = 0;
  // With sin_port left at zero the kernel picks a free port, and getsockname reads back which one.
  // If either call fails the result stays 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Makes a bare TCP connection and closes it without sending any TLS bytes, so the probe never gets
// as far as a session that connections() would count.
bool accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

LoopbackHttp2Server::LoopbackHttp2Server(const TlsIdentity& tls, const std::map<std::string, std::string>& files) {
  // The counter keeps servers of one process apart, the pid keeps processes apart: the second
  // server of process 4711 uses http2-server-4711-2.
  static int made = 0;
  folder_ = std::filesystem::temp_directory_path() /
            ("http2-server-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
  std::filesystem::create_directories(folder_ / "files");
  write_file(folder_ / "key.pem", tls.private_key_pem);
  write_file(folder_ / "cert.pem", tls.certificate_pem);
  for (const auto& [name, text] : files) write_file(folder_ / "files" / name, text);
  port_ = free_port();

  // Everything the child needs is made before the fork: a child of a process with threads may
  // not allocate.
  const std::string htdocs = "--htdocs=" + (folder_ / "files").string();
  const std::string port = std::to_string(port_);
  const std::string key = (folder_ / "key.pem").string();
  const std::string cert = (folder_ / "cert.pem").string();
  const std::string log = (folder_ / "log.txt").string();
  // The pointers lead into the strings above, which must stay alive and unchanged until execv; the
  // null entry ends the list.
  std::vector<const char*> argv = {kServerBinary, "--address=127.0.0.1", "--verbose", htdocs.c_str(),
                                   port.c_str(), key.c_str(), cert.c_str(), nullptr};
  pid_ = ::fork();
  if (pid_ == 0) {
    int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(kServerBinary, const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
}

LoopbackHttp2Server::~LoopbackHttp2Server() {
  // ready() sets pid_ to -1 once it has reaped the child, so no signal goes to a pid the system
  // may have given to another process.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool LoopbackHttp2Server::ready() {
  if (!std::filesystem::exists(kServerBinary)) {
    error_ = std::string(kServerBinary) + " is missing (Debian package nghttp2-server; scripts/setup installs it)";
    return false;
  }
  // 600 tries with pauses of 100 ms make up the minute.
  for (int i = 0; i < 600; ++i) {
    if (accepts(port_)) return true;
    // With WNOHANG this returns the pid only when the child has already exited, for example with
    // 127 after a failed execv, so the wait ends early.
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "the HTTP/2 server did not start:";
  for (const auto& line : log_lines()) error_ += "\n" + line;
  return false;
}

std::string LoopbackHttp2Server::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> LoopbackHttp2Server::log_lines() const {
  std::ifstream log(folder_ / "log.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(std::move(line));
  return lines;
}

std::size_t LoopbackHttp2Server::connections() const {
  // Each line of the verbose log starts with its session's "[id=N]"; a session that went past
  // the TLS handshake sends its settings (the readiness probe's does not).
  static const std::regex session(R"(^\[id=(\d+)\].*send SETTINGS frame)");
  // A session can log several SETTINGS frames, its acknowledgement included, so the ids go into a
  // set: lines with ids 2, 2 and 3 count as two sessions.
  std::set<std::string> sessions;
  std::smatch match;
  for (const auto& line : log_lines()) {
    if (std::regex_search(line, match, session)) sessions.insert(match[1]);
  }
  return sessions.size();
}

std::size_t LoopbackHttp2Server::requests() const {
  std::size_t count = 0;
  for (const auto& line : log_lines()) count += line.find("recv HEADERS frame") != std::string::npos ? 1 : 0;
  return count;
}

}  // namespace fellgrove::testing
