#include "host_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <thread>

namespace fellgrove::testing {

namespace fs = std::filesystem;

std::string read_whole_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Closes the socket at the end of a call.
struct Socket {
  int fd = -1;
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

// The body of a whole HTTP answer, or none when it is cut short.
std::optional<std::string> body_of(const std::string& answer) {
  const auto head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  static const std::regex length(R"(\r\nContent-Length: *(\d+)\r\n)", std::regex::icase);
  std::smatch m;
  const std::string head = answer.substr(0, head_end + 2);
  if (!std::regex_search(head, m, length)) return std::nullopt;
  const std::size_t size = std::stoul(m[1]);
  if (answer.size() < head_end + 4 + size) return std::nullopt;
  return answer.substr(head_end + 4, size);
}

std::string text_after(const fs::path& file, std::size_t from) {
  std::string text = read_whole_file(file);
  return text.size() > from ? text.substr(from) : std::string();
}

}  // namespace

HostProcess::HostProcess(fs::path binary, fs::path work, std::vector<std::string> args, rlim_t max_open_files)
    : out_(work / "host-stdout.txt"), err_(work / "host-stderr.txt") {
  // Every start in one folder appends to the same two files, so a test can read all the output of
  // all its starts; this start's output (and its ready line) is what comes after what was there.
  const auto size_of = [](const fs::path& file) -> std::size_t {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::size_t>(size);
  };
  out_from_ = size_of(out_);
  err_from_ = size_of(err_);
  // Everything the child needs is made here: between fork and exec a child of a process with
  // threads may not allocate (another thread may have held the allocator's lock at the fork).
  std::vector<std::string> all{binary.string()};
  all.insert(all.end(), args.begin(), args.end());
  const rlimit descriptors{max_open_files, max_open_files};
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment{"HOME=" + work.string(), "XDG_DATA_HOME=" + (work / "xdg").string()};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("HOME=") && !text.starts_with("XDG_DATA_HOME=")) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Whatever the test process has buffered would otherwise be written again by the child.
  std::fflush(nullptr);
  std::cout.flush();
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ == 0) {
    // The host ends with the test, however the test ends: one stopped at its time limit is killed
    // and could not stop the host itself. (The signal follows the thread that forks: hosts are
    // started on a test's own thread.)
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(122);
    // A session of its own, as a program a member starts has: where the kernel groups processor
    // time by session, a host in the test run's session would share one slice with every test
    // beside it, and a busy machine would stretch its rounds many times over for that alone.
    if (::setsid() < 0) ::_exit(124);
    if (max_open_files != 0 && ::setrlimit(RLIMIT_NOFILE, &descriptors) != 0) ::_exit(123);
    if (::chdir(work.c_str()) != 0) ::_exit(120);
    if (std::freopen(out_.c_str(), "a", stdout) == nullptr || std::freopen(err_.c_str(), "a", stderr) == nullptr) {
      ::_exit(121);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

HostProcess::~HostProcess() {
  if (pid_ > 0) kill_now();
}


bool HostProcess::wait_ready(std::chrono::seconds limit) {
  if (port_ > 0) return true;
  static const std::regex line(R"(solvenar-app-host listening on http://127\.0\.0\.1:(\d+)/\?ipc=([0-9a-f]+)\n)");
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const std::string fresh = output_text();
    std::smatch m;
    if (std::regex_search(fresh, m, line)) {
      port_ = std::stoi(m[1]);
      token_ = m[2];
      return true;
    }
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended(status);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::optional<nlohmann::json> HostProcess::call(std::string_view command, const nlohmann::json& args,
                                                std::chrono::seconds limit) const {
  if (port_ <= 0) return std::nullopt;
  Socket socket{::socket(AF_INET, SOCK_STREAM, 0)};
  if (socket.fd < 0) return std::nullopt;
  timeval wait{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;

  const std::string body = nlohmann::json{{"cmd", command}, {"args", args}}.dump();
  const std::string request = "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nX-Solvenar-IPC: " + token_ +
                              "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(socket.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return std::nullopt;
    sent += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[8192];
  while (true) {
    if (auto whole = body_of(answer)) {
      auto parsed = nlohmann::json::parse(*whole, nullptr, false);
      if (parsed.is_discarded()) return std::nullopt;
      return parsed;
    }
    const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<nlohmann::json> HostProcess::value_of(std::string_view command, const nlohmann::json& args) const {
  auto reply = call(command, args);
  if (!reply || !reply->is_object() || reply->value("ok", false) != true) {
    ADD_FAILURE_AT(__FILE__, __LINE__) << command << " answered " << (reply ? reply->dump() : "nothing");
    return std::nullopt;
  }
  return reply->value("value", nlohmann::json());
}

void HostProcess::ended(int status) {
  pid_ = -1;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void HostProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended(status);
}

int HostProcess::wait_exit(std::chrono::seconds limit) {
  // A child already reaped (no child at all: -1) is never waited for again: waitpid(-1) would
  // take any other child of the test, or fail and leave a status of 0 to read as success.
  if (pid_ <= 0) return exit_code_.value_or(-1);
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended(status);
      return *exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int HostProcess::terminate(std::chrono::seconds limit) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  const int code = wait_exit(limit);
  if (code == -1) kill_now();
  return code;
}


std::string HostProcess::output_text() const { return text_after(out_, out_from_); }
std::string HostProcess::error_text() const { return text_after(err_, err_from_); }

}  // namespace fellgrove::testing
