#pragma once
// The headless host as a child process for tests that treat it as a user would: started in a
// work folder (its working directory, HOME and XDG data folder, so app.ini there is the one it
// reads), standard output and error caught in files there, commands sent as the page sends them
// over loopback HTTP, and ended by SIGTERM or by SIGKILL (to stand for a crash or a power cut
// of the program alone).
//
//   HostProcess host(binary, work);
//   ASSERT_TRUE(host.wait_ready()) << host.error_text();
//   auto reply = host.call("bootstrap_acim_user");  // {"ok":true,"value":...}
//   host.kill_now();
//
// One object per child; `call` may run on several threads at once (each call is its own
// connection). The destructor kills a child that still runs.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace fellgrove::testing {

class HostProcess {
 public:
  // `args` are the host's whole command line after the program; `max_open_files` limits the
  // child's descriptors (0: as the test's).
  HostProcess(std::filesystem::path binary, std::filesystem::path work,
              std::vector<std::string> args = {"--listen", "127.0.0.1:0"}, rlim_t max_open_files = 0);
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Waits for the ready line; false when the child ended or printed none within the limit.
  bool wait_ready(std::chrono::seconds limit = std::chrono::seconds(120));
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  pid_t pid() const { return pid_; }

  // One command; the host's reply object, or none when the connection failed or ended early
  // (the child was killed while the command ran).
  std::optional<nlohmann::json> call(std::string_view command, const nlohmann::json& args = nlohmann::json::object(),
                                     std::chrono::seconds limit = std::chrono::seconds(120)) const;
  // As `call`, the reply's "value" when it said ok; none otherwise (the test then fails with
  // the reply).
  std::optional<nlohmann::json> value_of(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) const;

  // SIGKILL and wait for the end.
  void kill_now();
  // SIGTERM; the exit code, or -1 when it did not end within the limit (it is then killed).
  int terminate(std::chrono::seconds limit = std::chrono::seconds(60));

  // Waits for the child to end by itself; its exit code (also when `wait_ready` or `kill_now`
  // already saw it end), or -1 when it still runs at the limit or never started.
  int wait_exit(std::chrono::seconds limit = std::chrono::seconds(60));

  // This start's standard output and error so far (earlier starts in the folder wrote before).
  std::string output_text() const;
  std::string error_text() const;

 private:
  void ended(int status);  // the child is reaped: its exit code is kept

  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::filesystem::path out_, err_;
  std::size_t out_from_ = 0;  // this start's output begins after this much earlier output
  std::size_t err_from_ = 0;
  int port_ = 0;
  std::string token_;
};

std::string read_whole_file(const std::filesystem::path& file);

}  // namespace fellgrove::testing
