#pragma once
// A stand-in HTTP/1.1 server on 127.0.0.1 for tests, written on raw sockets so that it can
// misbehave on purpose: declare a Content-Length that differs from the body, answer slowly (a
// pause before the head, or the body trickled out in pieces), redirect, close the connection
// after a given number of bytes, stream a generated body of any size without holding it, and
// record every byte of every request it receives.
//
//   fellgrove::testing::LoopbackHttpServer server([](const RecordedRequest& request) {
//     ScriptedResponse response;
//     response.body = R"({"ok":true})";
//     response.headers = {{"Content-Type", "application/json"}};
//     return response;
//   });
//   ... request server.url("/path") ...
//   EXPECT_EQ(server.requests().at(0).method, "POST");
//
// The server listens on an ephemeral port from construction until destruction; each connection
// is served on its own thread and kept alive for further requests unless the script closes it.
// The handler runs on those threads (so it may be called concurrently); `requests()` and
// `connections_accepted()` are safe from any thread. Requests with "Expect: 100-continue" get
// the interim answer. Request bodies must carry Content-Length (chunked uploads are not read).
// With a TLS identity the same happens inside TLS (a failed handshake just closes).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_certificates.hpp"

namespace fellgrove::testing {

struct RecordedRequest {
  std::string raw;      // every byte of the request as received: head and body
  std::string method;   // "GET"
  std::string target;   // "/path?query"
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, as sent
  std::string body;
  std::size_t connection = 0;     // which connection it came on: 1 for the first one accepted
  std::size_t on_connection = 0;  // 1 for the first request on its connection, 2 for a reuse

  // The first header of that name (ASCII case ignored), or none.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

struct ScriptedResponse {
  int status = 200;
  std::string reason;  // empty: the code's registered phrase, else "Status"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A body of this many "x" bytes generated while sending, in place of `body`.
  std::optional<std::size_t> generated_body_size;
  // The Content-Length to declare; by default the true body size. Declaring more than is sent
  // and closing makes the client see a truncated body.
  std::optional<std::size_t> declared_length;
  bool omit_content_length = false;  // the body then ends when the server closes
  std::chrono::milliseconds delay_before_head{0};
  std::chrono::milliseconds delay_between_pieces{0};  // the body goes out in `piece_size` pieces
  std::size_t piece_size = 64 * 1024;
  std::optional<std::size_t> close_after_bytes;  // closes after this many bytes of the response
  bool close_after_response = false;             // "Connection: close" and close
};

class LoopbackHttpServer {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  explicit LoopbackHttpServer(Handler handler);
  // The same over TLS with this server certificate (see TestCertificateAuthority); URLs then
  // start with "https://127.0.0.1:PORT".
  LoopbackHttpServer(Handler handler, const TlsIdentity& tls);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const;
  std::string base_url() const;                 // "http://127.0.0.1:PORT" (or https)
  std::string url(std::string_view path) const;  // base_url() + path
  std::vector<RecordedRequest> requests() const;
  std::size_t connections_accepted() const;

  // A response that redirects to `location` with `status` (302 by default).
  static ScriptedResponse redirect(std::string location, int status = 302);

 private:
  LoopbackHttpServer(Handler handler, const TlsIdentity* tls);
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace fellgrove::testing
