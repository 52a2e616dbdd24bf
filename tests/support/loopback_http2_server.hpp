#pragma once
// Debian's HTTP/2 server, nghttpd (package nghttp2-server), as a child process on 127.0.0.1 for
// tests of the client's multiplexing: it offers "h2" through ALPN with a server certificate
// that a TestCertificateAuthority issued, serves the files given at construction (every path
// answers 200 with its text), and its verbose log tells how many connections it served.
//
//   LoopbackHttp2Server server(authority.issue({"localhost"}, {"127.0.0.1"}), {{"week", "{}"}});
//   ASSERT_TRUE(server.ready()) << server.error_text();
//   ... request server.url("/week") ...
//   EXPECT_EQ(server.connections(), 1u);
//
// The child runs from construction until destruction (SIGTERM, then it is reaped).

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_certificates.hpp"

namespace fellgrove::testing {

class LoopbackHttp2Server {
 public:
  LoopbackHttp2Server(const TlsIdentity& tls, const std::map<std::string, std::string>& files);
  ~LoopbackHttp2Server();
  LoopbackHttp2Server(const LoopbackHttp2Server&) = delete;
  LoopbackHttp2Server& operator=(const LoopbackHttp2Server&) = delete;

  // The server accepts connections (waits for it up to a minute); false with `error_text()` otherwise.
  bool ready();
  const std::string& error_text() const { return error_; }
  std::string url(std::string_view path) const;  // "https://127.0.0.1:PORT" + path
  // Connections the server accepted so far (the sessions its log names).
  std::size_t connections() const;
  // Requests the server received so far (their HEADERS frames).
  std::size_t requests() const;

 private:
  std::vector<std::string> log_lines() const;

  std::filesystem::path folder_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace fellgrove::testing
