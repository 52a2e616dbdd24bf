// The headless host as a process: its exit codes and texts at start (a damaged database among
// them), SIGTERM, loopback-only listening, the token on the event stream and the URL opener's standard-output line.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "lib/tests/temp_folder.hpp"
#include "support/file_modes.hpp"
#include "support/host_process.hpp"
#include "lib/setup_hook.hpp"

namespace solvenar {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that database files compare byte for byte. A file that cannot be opened gives
// an empty string, not an error, so a caller that compares two readings should first make sure
// there is something to read.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The host of this build, started in a test's folder.
struct Host : fellgrove::testing::HostProcess {
  Host(const fs::path& dir, std::vector<std::string> args, rlim_t max_open_files = 0)
      : HostProcess(SOLVENAR_HOST_BINARY, dir, std::move(args), max_open_files) {}
};

// One request over a fresh connection; the whole answer as text.
std::string http(int port, const std::string& request) {
  // The context is never run: connect, write and read are all blocking calls, and it is there
  // because a socket needs one.
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
  timeval limit{20, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  asio::write(socket, asio::buffer(request));
  std::string answer;
  std::error_code ec;
  std::array<char, 4096> buf;
  while (true) {
    // With an error read_some gives 0, so the append below adds nothing and what came earlier is
    // kept.
    std::size_t n = socket.read_some(asio::buffer(buf), ec);
    answer.append(buf.data(), n);
    // A connection may be kept alive after the answer, so the end is worked out from the head
    // instead of waiting for the close. With the blank line found at offset 100 and
    // "Content-Length: 5", the answer is whole at 100 + 4 + 5 = 109 bytes; the 16 skipped below is
    // the length of "Content-Length: " with its space. An answer without that header is read until
    // the host closes or a read fails.
    if (ec || answer.find("\r\n\r\n") != std::string::npos) {
      auto head_end = answer.find("\r\n\r\n");
      auto cl = answer.find("Content-Length: ");
      if (ec || (head_end != std::string::npos && cl != std::string::npos &&
                 answer.size() >= head_end + 4 + std::stoul(answer.substr(cl + 16))))
        break;
    }
  }
  return answer;
}

// The resident memory of a process in KiB.
long resident_kib(pid_t pid) {
  // Linux only: the kernel writes this file afresh for the process. In a line such as "VmRSS:
  // 20480 kB" the first six characters are the label, and stol skips the blanks after it and stops
  // before the unit, giving 20480.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  // No such line was found, as when the process has ended.
  return -1;
}

// A connection whose reads give up after 20 s (a server that never answers fails, not hangs).
struct RawClient {
  // Declared before the socket, which is built on it and must be destroyed first.
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  explicit RawClient(int port) {
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    timeval limit{20, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Returns once a read fails, so it fits answers after which the host closes the connection. On a
  // connection that is kept alive it would go on waiting after the answer.
  std::string read_to_end() {
    std::string all;
    std::array<char, 4096> buf;
    std::error_code ec;
    while (!ec) all.append(buf.data(), socket.read_some(asio::buffer(buf), ec));
    return all;
  }
  // True when the host closed the connection without a byte before the reads' limit.
  bool closed_unanswered() {
    std::array<char, 4096> buf;
    std::error_code ec;
    // Even one byte, such as the start of a 503 answer, makes the result false. A reset counts as
    // a close as well as a plain end of stream does.
    const std::size_t n = socket.read_some(asio::buffer(buf), ec);
    return n == 0 && (ec == asio::error::eof || ec == asio::error::connection_reset);
  }
};

// The length comes from body.size(), so a body with a NUL byte in it is sent whole. The request
// asks for a close because each call has a connection of its own. The result holds the status line
// and headers too, which is why callers search it for their JSON.
std::string post_ipc(int port, const std::string& token, const std::string& body) {
  return http(port, "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Solvenar-IPC: " + token +
                        "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(HostProcess, ASetupFailureEndsWithCode101AndTheStepsText) {
  testing::TempFolder dir;
  // The data folder's path is taken by a plain file, so no folder can be made beneath it and setup
  // has to fail. The unnamed stream closes at the end of the statement, which puts the text on
  // disk before the host starts.
  std::ofstream(dir.path() / "blocker") << "a file where the data folder should be";
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << (dir.path() / "blocker").string() << "\n";
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  EXPECT_EQ(host.wait_exit(), 101);
  const std::string err = host.error_text();
  EXPECT_TRUE(err.starts_with("Failed to setup app: error encountered during setup hook: Storage error: "
                              "Failed to create product directory: ")) << err;
  // A host that failed its setup must not have announced an address that a caller would then try
  // to use.
  EXPECT_EQ(host.output_text().find("listening"), std::string::npos);
}

TEST(HostProcess, ARefusedConfiguredPinEndsWithCode101BeforeAnythingIsWritten) {
  testing::TempFolder dir;
  // The PIN has the right length but holds a letter, so a check of the length alone would let it
  // through.
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string()
                                        << "\n[Reader]\nPIN = 12a4\n";
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  EXPECT_EQ(host.wait_exit(), 101);
  // A position of 0 means that the error text begins with these words, with nothing printed before
  // them.
  EXPECT_EQ(host.error_text().find("Failed to setup app: error encountered during setup hook: Validation error: "
                                     "Invalid [Reader] PIN in app.ini: Veyrith PIN must contain four digits"),
            0u)
      << host.error_text();
  // The missing product folder shows that the PIN was judged before setup created anything.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "My Solvenar App Files"));
}

// The state a killed run can leave: its run marker, and a write-ahead log that holds pages the
// database file has not taken yet; then the file is cut to half.
void damage_after_an_unclean_stop(const fs::path& database) {
  // Call it with no host running on the folder. The order matters: empty the log, write one row
  // into it, close without moving that row to the database, and then cut the file.
  sqlite3* db = nullptr;
  // In a helper a failed ASSERT leaves the helper alone, and the calling test goes on to its next
  // line.
  ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Closing the last connection would otherwise copy the log into the database and delete it, and
  // the state this function is meant to leave would be gone.
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // The statements run in order. The checkpoint moves earlier pages into the database and cuts the
  // log to nothing, so what the log holds afterwards comes from the insert.
  EXPECT_EQ(sqlite3_exec(db,
                         "PRAGMA wal_checkpoint(TRUNCATE); INSERT OR REPLACE INTO engine_metadata "
                         "(metadata_key, metadata_value) VALUES ('late', 'only in the log')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  // The first half keeps the SQLite header, so the file still looks like a database while the
  // pages behind it are missing.
  fs::resize_file(database, fs::file_size(database) / 2);
}

TEST(HostProcess, ADamagedDatabaseAfterAnUncleanStopEndsWithCode101AndIsLeftAsItWas) {
  testing::TempFolder dir;
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string() << "\n";
  const fs::path database = dir.path() / "My Solvenar App Files" / "elements.db";
  // The suffix is added to the text of the path, because the path operator would make it a file
  // inside a folder named elements.db.
  const fs::path log = database.string() + "-wal";
  {
    // This run creates the real database and is then killed, so no orderly shutdown tidies up
    // after it. The scope ends the first host before the files are damaged.
    Host killed(dir.path(), {"--listen", "127.0.0.1:0"});
    ASSERT_TRUE(killed.wait_ready()) << killed.error_text();
    killed.kill_now();
    // A death by signal is reported the way shells do it: 128 + 9 = 137 for SIGKILL.
    EXPECT_EQ(killed.wait_exit(), 128 + SIGKILL);
  }
  damage_after_an_unclean_stop(database);
  // With an empty log the comparison at the end would prove nothing about pages waiting in it.
  ASSERT_GT(fs::file_size(log), 0u);
  const std::string file_before = read_file(database);
  const std::string log_before = read_file(log);

  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  EXPECT_EQ(host.wait_exit(), 101);
  const std::string err = host.error_text();
  EXPECT_TRUE(err.starts_with("Failed to setup app: error encountered during setup hook: Storage error: The database \"" +
                              database.string() + "\" is damaged ("))
      << err;
  EXPECT_NE(err.find("Nothing was written to it. Move it and the files beside it that start with its name to a safe "
                     "place, or restore a backup, then start again"),
            std::string::npos)
      << err;
  EXPECT_EQ(host.output_text().find("listening"), std::string::npos);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two binary
  // files.
  EXPECT_TRUE(read_file(database) == file_before) << "the damaged file was written to";
  EXPECT_TRUE(read_file(log) == log_before) << "its write-ahead log was written to";
}

TEST(HostProcess, AppIniIsReadOnceAtStartAndLaterChangesWaitForARestart) {
  testing::TempFolder dir;
  // Opening the stream this way empties the file first, so the second call replaces the whole
  // configuration and does not add to it.
  const auto write_ini = [&](std::string_view site) {
    std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string()
                                          << "\n[Partner]\nSite Address = " << site << "\n";
  };
  write_ini("https://partner-one.example");
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  const int port = host.port();
  const std::string token = host.token();
  // Written after the host reported ready and before the one command that uses the address, so a
  // host that read the file again at that point would print the second site.
  write_ini("https://partner-two.example");
  const std::string reply = post_ipc(port, token, R"({"cmd":"open_wordpress_password_reset","args":{}})");
  EXPECT_NE(reply.find(R"({"ok":true,"value":null})"), std::string::npos) << reply;
  EXPECT_EQ(host.terminate(), 0);
  // Read after the host has ended, so that its output is complete.
  const std::string out = host.output_text();
  EXPECT_NE(out.find("open-url: https://partner-one.example/my-account/lost-password/"), std::string::npos) << out;
  EXPECT_EQ(out.find("partner-two"), std::string::npos) << out;
}

TEST(HostProcess, SigtermEndsWithCodeZero) {
  testing::TempFolder dir;
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string() << "\n";
  // Started without arguments, so this also covers a start with no listen address given.
  Host host(dir.path(), {});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  EXPECT_TRUE(fs::is_directory(dir.path() / "My Solvenar App Files"));
  EXPECT_EQ(host.terminate(), 0);
}

TEST(HostProcess, OnlyLoopbackAddressesAreAccepted) {
  testing::TempFolder dir;
  // In turn: an address that means every interface, a loopback address without a port, and a host
  // name where a numeric address is needed.
  for (const char* address : {"0.0.0.0:0", "127.0.0.1", "localhost:0"}) {
    Host host(dir.path(), {"--listen", address});
    // Code 2 sets a refused argument apart from a failed setup, which ends with 101.
    EXPECT_EQ(host.wait_exit(), 2) << address;
  }
}

TEST(HostProcess, TheEventStreamNeedsTheTokenAndTheOpenerPrintsTheAddress) {
  testing::TempFolder dir;
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string() << "\n";
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  const int port = host.port();
  const std::string token = host.token();
  const std::string host_header = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // A wrong token and a missing one are both refused with 403. The unknown path below gets 404
  // without any token, so the 403 belongs to the event stream and not to each request that lacks
  // one.
  EXPECT_TRUE(http(port, "GET /events?ipc=wrong HTTP/1.1\r\n" + host_header + "\r\n").starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(http(port, "GET /events HTTP/1.1\r\n" + host_header + "\r\n").starts_with("HTTP/1.1 403"));
  EXPECT_TRUE(http(port, "GET /nothing-here HTTP/1.1\r\n" + host_header + "\r\n").starts_with("HTTP/1.1 404"));
  const std::string page = http(port, "GET / HTTP/1.1\r\n" + host_header + "\r\n");
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200")) << page.substr(0, 200);
  EXPECT_NE(page.find("Content-Security-Policy: default-src 'self'"), std::string::npos);
  EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);

  const std::string opened = post_ipc(port, token, R"({"cmd":"plugin:opener|open_url","args":{"url":"https://example.org/x"}})");
  EXPECT_NE(opened.find(R"({"ok":true,"value":null})"), std::string::npos) << opened;
  const std::string refused = post_ipc(port, token, R"({"cmd":"plugin:opener|open_url","args":{"url":"file:///etc/passwd"}})");
  EXPECT_NE(refused.find(R"("ok":false)"), std::string::npos) << refused;
  // In a raw string the \n stays two characters, and it is the host's JSON reader that turns it
  // into a line break. Printed as it is, this address would put a second line on standard output
  // that reads like the host's own listening line.
  const std::string forged = post_ipc(
      port, token, R"({"cmd":"plugin:opener|open_url","args":{"url":"http://a.example/\nsolvenar-app-host listening on x"}})");
  EXPECT_NE(forged.find(R"("ok":false)"), std::string::npos) << forged;
  const std::string text = host.output_text();
  // The line break right after the address shows that the line ends there.
  EXPECT_NE(text.find("open-url: https://example.org/x\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("listening on x"), std::string::npos) << text;
  EXPECT_EQ(text.find("file:"), std::string::npos);

  const std::string bad = post_ipc(port, token, "not json");
  EXPECT_TRUE(bad.starts_with("HTTP/1.1 400")) << bad;
  // The length is given because a string built from the bare literal would stop at the NUL. The
  // command takes 30 characters, the NUL one and "junk" four, 35 in all. A complete command in
  // front of the NUL must not be run as if the rest were not there.
  const std::string after_nul = post_ipc(port, token, std::string("{\"cmd\":\"get_product_metadata\"}\0junk", 35));
  EXPECT_TRUE(after_nul.starts_with("HTTP/1.1 400")) << after_nul;
  EXPECT_EQ(host.terminate(), 0);
}

TEST(HostProcess, ARequestIsJudgedByItsHeadBeforeAnyBodyIsHeldOrRead) {
  testing::TempFolder dir;
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string() << "\n";
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  const int port = host.port();
  const std::string token = host.token();
  const std::string head = "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";

  // The declared length is also above the body limit, so the answer of 403 and not 413 shows that
  // the token is judged before the size.
  RawClient no_token(port);  // declares 128 MiB, sends none of it
  asio::write(no_token.socket, asio::buffer(head + "Content-Length: 134217728\r\n\r\n"));
  EXPECT_TRUE(no_token.read_to_end().starts_with("HTTP/1.1 403 ")) << "answered before the body";
  RawClient too_big(port);
  // 33554433 is 32 * 1024 * 1024 + 1, one byte more than a body may have.
  asio::write(too_big.socket, asio::buffer(head + "X-Solvenar-IPC: " + token + "\r\nContent-Length: 33554433\r\n\r\n"));
  EXPECT_TRUE(too_big.read_to_end().starts_with("HTTP/1.1 413 "));

  // Sixteen admitted requests that each declare the largest body and send nothing: no memory
  // is taken for bytes that never came.
  const long before = resident_kib(host.pid());
  // Held by pointer because a client contains an io_context, which can be neither copied nor moved
  // as the vector grows.
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int i = 0; i < 16; ++i) {
    waiting.push_back(std::make_unique<RawClient>(port));
    // Each declares exactly the limit, which is still admitted, and sends a single byte of it.
    asio::write(waiting.back()->socket,
                asio::buffer(head + "X-Solvenar-IPC: " + token + "\r\nContent-Length: 33554432\r\n\r\n{"));
  }
  // An answer here also shows that sixteen unfinished bodies do not keep another request from
  // being served.
  EXPECT_NE(post_ipc(port, token, R"({"cmd":"get_product_metadata"})").find(R"("ok":true)"), std::string::npos);
  const long after = resident_kib(host.pid());
  // Memory taken in full for the declared lengths would come to 16 * 32 = 512 MiB; the bound
  // allows a growth of less than 64 MiB.
  EXPECT_LT(after - before, 64 * 1024) << "resident KiB before " << before << ", after " << after;
  EXPECT_EQ(host.terminate(), 0);
}

TEST(HostProcess, ManyIdleConnectionsWithFewDescriptorsGiveTheirPlacesUpAndTheHostKeepsAnswering) {
  testing::TempFolder dir;
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string() << "\n";
  // The last argument caps the host's open files at 256, fewer than the connections opened below.
  Host host(dir.path(), {"--listen", "127.0.0.1:0"}, 256);
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  const int port = host.port();
  const std::string token = host.token();
  std::vector<std::unique_ptr<RawClient>> idle;
  // A connect succeeds as soon as the kernel has completed the handshake, so these do not wait for
  // the host to accept them.
  for (int i = 0; i < 400; ++i) idle.push_back(std::make_unique<RawClient>(port));
  // The oldest of those that sent nothing gave their places to the newer ones: closed, not left
  // waiting, so the host never runs out of descriptors.
  EXPECT_TRUE(idle.front()->closed_unanswered()) << "the first connection";
  const std::string answer = post_ipc(port, token, R"({"cmd":"get_product_metadata"})");
  EXPECT_NE(answer.find(R"("ok":true)"), std::string::npos) << answer;
  // Closes the clients' ends before the host is asked to stop.
  idle.clear();
  EXPECT_EQ(host.terminate(), 0);
}

// Another account on the machine: a process of its own that holds `count` connections to the
// port open without sending a byte, opening a new one whenever one is closed, until it is ended.
class IdleConnectionHolder {
 public:
  // Sizes an array on the child's stack, since the child may not allocate; a larger count is cut
  // down to it.
  static constexpr int kMostConnections = 256;

  IdleConnectionHolder(int port, int count) {
    // The pipe carries one byte from the child, sent when it has opened its connections, so the
    // constructor returns with the load already in place.
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      hold(port, std::min(count, kMostConnections), ready[1]);
    }
    ::close(ready[1]);
    char opened = 0;
    // Waits for that byte. The parent has closed its own writing end by now, so a child that dies
    // early makes the read return 0 instead of leaving it waiting for good.
    if (pid_ > 0) held_ = ::read(ready[0], &opened, 1) == 1;
    ::close(ready[0]);
  }
  ~IdleConnectionHolder() {
    // Nothing to end when the pipe or the fork failed. The check is needed: kill with -1 would
    // signal every process this one is allowed to signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The child had every connection open once.
  bool held() const { return held_; }

 private:
  // In the forked child of a test with threads: calls safe there only (no allocation), and it
  // never returns.
  [[noreturn]] static void hold(int port, int count, int ready) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result of connect is not looked at: a refused connection shows up in poll like a closed
    // one and is opened again. When no socket could be made the entry holds -1, which poll passes
    // over.
    const auto open_one = [&to] {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd >= 0) (void)::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
      return fd;
    };
    pollfd connections[kMostConnections];
    for (int i = 0; i < count; ++i) connections[i] = {open_one(), POLLIN, 0};
    (void)::write(ready, "o", 1);
    ::close(ready);
    for (;;) {
      // Waits without a time limit. An interrupted wait returns -1 and is simply begun again.
      if (::poll(connections, static_cast<nfds_t>(count), -1) <= 0) continue;
      for (int i = 0; i < count; ++i) {
        // Errors and hang-ups are reported here even though only POLLIN was asked for, so a reset
        // connection is replaced too.
        if (connections[i].revents == 0) continue;
        ::close(connections[i].fd);  // answered or closed by the host: another takes its place
        connections[i] = {open_one(), POLLIN, 0};
      }
    }
  }

  pid_t pid_ = -1;
  bool held_ = false;
};

TEST(HostProcess, AnotherAccountsIdleConnectionsNeverKeepTheMembersCallsOut) {
  testing::TempFolder dir;
  std::ofstream(dir.path() / "app.ini") << "[System]\nUser Data Folder = " << dir.path().string() << "\n";
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  // More connections than the 128 places and the 16 unproven ones that HttpServerLimits gives by
  // default, so places stay contested for the whole test.
  IdleConnectionHolder other_account(host.port(), 200);
  // Without this check the calls below could succeed simply because no idle connections were
  // there.
  ASSERT_TRUE(other_account.held());
  // Each call on a connection of its own, as a page's first call after a pause would be.
  for (int i = 0; i < 60; ++i) {
    const auto reply = host.call("get_product_metadata");
    // Ends the test at the first call left without a reply, because the next line reads the reply.
    ASSERT_TRUE(reply.has_value()) << "call " << i << " found no place";
    EXPECT_EQ(reply->value("ok", false), true) << "call " << i << ": " << reply->dump();
  }
  EXPECT_EQ(host.terminate(), 0);
}

// app.ini in `dir` that puts the product folder there.
void write_app_ini_for(const fs::path& dir) {
  std::ofstream(dir / "app.ini") << "[System]\nUser Data Folder = " << dir.string() << "\n";
}

TEST(HostProcess, ASecondStartOnTheSameFolderSaysSoAndEnds101TouchingNothingAndAKilledOneLeavesNoLock) {
  testing::TempFolder dir;
  write_app_ini_for(dir.path());
  const fs::path product = dir.path() / "My Solvenar App Files";
  Host first(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(first.wait_ready()) << first.error_text();
  ASSERT_TRUE(first.value_of("get_product_metadata"));
  // Taken after the first host has answered a command, so what it writes up to then is already
  // part of the listing.
  const auto before = fellgrove::testing::tree_listing(product);

  Host second(dir.path(), {"--listen", "127.0.0.1:0"});
  EXPECT_EQ(second.wait_exit(), 101);
  // Compared whole, so any further line of error text would fail the test as well.
  EXPECT_EQ(second.error_text(), "Solvenar App is already running for this folder\n");
  EXPECT_EQ(second.output_text(), "");
  EXPECT_TRUE(fellgrove::testing::tree_listing(product) == before) << "the second start wrote to the product folder";
  EXPECT_TRUE(first.value_of("get_product_metadata")) << "the first keeps answering";

  first.kill_now();
  // Starts on the folder just as the killed host left it. Whatever lock file is still there must
  // not count as a running host.
  Host after_a_crash(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(after_a_crash.wait_ready()) << after_a_crash.error_text();
  EXPECT_EQ(after_a_crash.terminate(), 0);
}

TEST(HostProcess, AProductFolderAnotherAccountMadeOpenEndsWithCode101AndItsTextTouchingNothing) {
  testing::TempFolder dir;
  write_app_ini_for(dir.path());
  const fs::path product = dir.path() / "My Solvenar App Files";
  // Another account made the folder open to all and left an empty store there, which SQLite
  // would take for a new one (and give its -wal and -shm files the same mode).
  fs::create_directory(product);
  ::chmod(product.c_str(), 0777);
  // Opening and closing the stream is enough to leave a file of zero bytes.
  std::ofstream(product / "elements.db").close();
  ::chmod((product / "elements.db").c_str(), 0666);
  for (const fs::path& planted : {product / "elements.db", product}) {
    // The helper's text says why the owner could not be changed, which takes rights an ordinary
    // account lacks. The test is then skipped, since the folder would still be the member's own.
    if (const std::string cannot = fellgrove::testing::give_to_other_account(planted); !cannot.empty())
      GTEST_SKIP() << cannot;
  }
  // Taken after the change of owner, so any difference later comes from the host's start.
  const auto before = fellgrove::testing::tree_listing(product);

  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  EXPECT_EQ(host.wait_exit(), 101);
  EXPECT_TRUE(host.error_text().starts_with(
      "Failed to setup app: error encountered during setup hook: Security error: The product folder \"" +
      product.string() + "\" belongs to another account (uid 65534, nobody). Nothing in the folder was read or "
      "written."))
      << host.error_text();
  EXPECT_EQ(host.output_text(), "");
  EXPECT_TRUE(fellgrove::testing::tree_listing(product) == before) << "the refused start changed the folder";
}

TEST(HostProcess, UnderAUmaskOf022TheProductFolderAndTheRecordingsAreTheMembersAloneAndWiderModesAreNarrowed) {
  testing::TempFolder dir;
  ::chmod(dir.path().c_str(), 0755);
  write_app_ini_for(dir.path());
  const fs::path product = dir.path() / "My Solvenar App Files";
  const fs::path calls = dir.path() / "calls";  // the host's HOME is its work folder
  // Set before the old files are made and before the host starts, because a child process inherits
  // it. Under 022 a folder asked for with 0777 gets 0755 and a file asked for with 0666 gets 0644,
  // so the narrower modes expected below cannot come from the umask.
  fellgrove::testing::ScopedUmask umask(022);
  // What an earlier version left with the umask's modes.
  fs::create_directories(product / "cache");
  fs::create_directories(calls / "old-call");
  std::ofstream(product / "cache" / "left.image") << "x";
  std::ofstream(calls / "old-call" / "old-call-host.webm") << "x";

  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  // Makes the host create a new recording folder and file during the run, next to the older ones
  // it has to narrow.
  ASSERT_TRUE(host.value_of("save_interview_recording_chunk",
                            {{"callId", "new-call"}, {"track", "guest"}, {"chunk", {1, 2, 3}}}));
  const std::pair<fs::path, int> expected[] = {
      {dir.path(), 0755},  // the folder the member chose stays as it was
      {product, 0700},
      {product / "elements.db", 0600},
      {product / "elements.db-wal", 0600},
      {product / "elements.db-shm", 0600},
      {product / "elements.db-running", 0600},
      {product / "instance.lock", 0600},
      {product / "cache", 0700},
      {product / "cache" / "left.image", 0600},
      {calls, 0700},
      {calls / "old-call", 0700},
      {calls / "old-call" / "old-call-host.webm", 0600},
      {calls / "new-call", 0700},
      {calls / "new-call" / "new-call-guest.webm", 0600},
  };
  // Checked while the host still runs, because SQLite removes the -wal and -shm files when the
  // last connection closes cleanly.
  for (const auto& [path, mode] : expected) EXPECT_EQ(fellgrove::testing::mode_of(path), mode) << path;
  EXPECT_EQ(host.terminate(), 0);
}

TEST(HostProcess, EveryReplySaysNoReferrer) {
  testing::TempFolder dir;
  write_app_ini_for(dir.path());
  Host host(dir.path(), {"--listen", "127.0.0.1:0"});
  ASSERT_TRUE(host.wait_ready()) << host.error_text();
  const int port = host.port();
  const std::string token = host.token();
  const std::string host_header = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // Keeps the line break of the last header, so that a search for a header between two line breaks
  // also finds it in last place: "A\r\nB\r\n\r\n" becomes "A\r\nB\r\n". Without a blank line, npos
  // + 2 wraps round to 1 and a single character is left, which fails the check.
  const auto head_of = [](const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 2); };
  // These cover served pages and several kinds of refusal. Just the header is checked, not the
  // status, so a change of status code does not fail this test.
  const std::pair<std::string, std::string> requests[] = {
      {"page", "GET / HTTP/1.1\r\n" + host_header + "\r\n"},
      {"script", "GET /index.html HTTP/1.1\r\n" + host_header + "\r\n"},
      {"missing file", "GET /nothing-here HTTP/1.1\r\n" + host_header + "\r\n"},
      {"wrong token", "GET /events?ipc=wrong HTTP/1.1\r\n" + host_header + "\r\n"},
      {"foreign host", "GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n"},
      {"wrong method", "PUT / HTTP/1.1\r\n" + host_header + "Content-Length: 0\r\n\r\n"},
  };
  for (const auto& [what, request] : requests) {
    const std::string head = head_of(http(port, request));
    EXPECT_NE(head.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << what << ": " << head;
  }
  const std::string call = head_of(post_ipc(port, token, R"({"cmd":"get_product_metadata"})"));
  EXPECT_NE(call.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << call;

  // Read by hand because http() waits for a declared length or a close, and an open event stream
  // need bring neither. The loop below stops at the blank line that ends the head.
  RawClient stream(port);
  asio::write(stream.socket, asio::buffer("GET /events?ipc=" + token + " HTTP/1.1\r\n" + host_header + "\r\n"));
  std::string answer;
  std::array<char, 4096> buf;
  std::error_code ec;
  while (!ec && answer.find("\r\n\r\n") == std::string::npos) answer.append(buf.data(), stream.socket.read_some(asio::buffer(buf), ec));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
  EXPECT_NE(head_of(answer).find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << answer;
  EXPECT_EQ(host.terminate(), 0);
}

}  // namespace
}  // namespace solvenar
