// The host's HTTP server on its own: the head reader, the screen that judges a head before any
// body byte, the body bound, the connection cap and its places for proven and unproven
// connections, the idle close, the bound on a head's time, the accept back-off and connections on
// threads of their own.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/host/http_server.hpp"

namespace solvenar {
namespace {

using namespace std::chrono_literals;

// The text handed to parse_request_head ends after the last field's line break, without the blank
// line that closes a head on the wire. The target is split at "?": "/ipc?x=1&ipc=t" gives the path
// "/ipc" and the parameter ipc with the value "t". Field names match in lower case, spaces around
// a value are dropped, so "  t0k " reads as "t0k", and a repeated Accept is joined with ", ".
TEST(HttpRequestHead, ReadsTheRequestLineAndTheFields) {
  auto req = parse_request_head("POST /ipc?x=1&ipc=t HTTP/1.1\r\nHost: 127.0.0.1:9\r\nX-Solvenar-IPC:  t0k \r\n"
                                "Content-Length: 12\r\nAccept: a\r\nAccept: b\r\n");
  ASSERT_TRUE(req.has_value());
  EXPECT_EQ(req->method, "POST");
  EXPECT_EQ(req->path, "/ipc");
  EXPECT_EQ(req->query_param("ipc"), "t");
  EXPECT_EQ(req->header("x-solvenar-ipc"), "t0k");
  EXPECT_EQ(req->header("accept"), "a, b");
  EXPECT_EQ(req->content_length, 12u);
  EXPECT_TRUE(req->keep_alive);
  // The default depends on the version: without a Connection field, HTTP/1.0 ends after one answer
  // and HTTP/1.1 stays open, unless "Connection: close" says otherwise.
  EXPECT_FALSE(parse_request_head("GET / HTTP/1.0\r\n")->keep_alive);
  EXPECT_FALSE(parse_request_head("GET / HTTP/1.1\r\nConnection: close\r\n")->keep_alive);
}

TEST(HttpRequestHead, RefusesWhatItCannotReadSafely) {
  struct Case {
    std::string_view head;
    int status;
  };
  // The error value is the HTTP status to answer with. A malformed head gives 400, a well-formed
  // HTTP version that is not served gives 505, and a transfer encoding gives 501. That is why
  // "HTTP/2.0" and "FTP/1.1" differ: the second is not an HTTP version at all.
  const Case cases[] = {
      {"GET /\r\n", 400},
      {"GET  / HTTP/1.1\r\n", 400},
      {"GET http://a/ HTTP/1.1\r\n", 400},                    // only origin-form targets
      {"GET /a\x01 HTTP/1.1\r\n", 400},
      {"G(T / HTTP/1.1\r\n", 400},
      {"GET / HTTP/2.0\r\n", 505},
      {"GET / FTP/1.1\r\n", 400},
      {"GET / HTTP/1.1\r\nNo colon\r\n", 400},
      {"GET / HTTP/1.1\r\nName : v\r\n", 400},
      {"GET / HTTP/1.1\r\nA: b\r\n folded\r\n", 400},
      {"GET / HTTP/1.1\r\nA: b\x1b[2J\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: 12a\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: +1\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: \r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n", 400},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n", 400},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 501},
  };
  for (const auto& c : cases) {
    auto req = parse_request_head(c.head);
    // This must be an ASSERT: it leaves the test before error() is read from a result that holds a
    // value.
    ASSERT_FALSE(req.has_value()) << c.head;
    EXPECT_EQ(req.error(), c.status) << c.head;
  }
  // Repeating a length is accepted when both values agree, here 3 and 3. The table above holds the
  // other side: 1 and 2 disagree, leaving the end of the body ambiguous, and give 400.
  EXPECT_EQ(parse_request_head("GET / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 3\r\n")->content_length, 3u);
}

// The second argument is the delay used before this failure. A shortage starts at 10 ms and
// doubles up to one second: 0 gives 10, 10 gives 20, and 800 would give 1600 but is held at 1000.
// An aborted connection concerns that one peer, so the retry comes at once even after a delay of
// 40 ms. No value means that accepting is not tried again.
TEST(HttpAcceptBackOff, ShortagesWaitLongerEachTimeAndOneConnectionsFaultsDoNot) {
  using std::chrono::milliseconds;
  const auto emfile = std::make_error_code(std::errc::too_many_files_open);
  EXPECT_EQ(accept_retry_delay(emfile, 0ms), milliseconds(10));
  EXPECT_EQ(accept_retry_delay(emfile, 10ms), milliseconds(20));
  EXPECT_EQ(accept_retry_delay(emfile, 800ms), milliseconds(1000));
  EXPECT_EQ(accept_retry_delay(std::make_error_code(std::errc::not_enough_memory), 0ms), milliseconds(10));
  EXPECT_EQ(accept_retry_delay(std::make_error_code(std::errc::no_buffer_space), 0ms), milliseconds(10));
  EXPECT_EQ(accept_retry_delay(asio::error::connection_aborted, 40ms), milliseconds(0));
  EXPECT_FALSE(accept_retry_delay(asio::error::operation_aborted, 0ms).has_value());
  EXPECT_FALSE(accept_retry_delay(asio::error::bad_descriptor, 0ms).has_value());
}

// A server on its own loop thread; the handler answers "ok" with the body's size.
struct ServerFixture {
  // Members are destroyed in reverse order, so io must stay declared before server, which is built
  // on it and has to go first.
  asio::io_context io;
  // Atomic because the handler counts on the server's side while the test's thread reads the
  // number.
  std::atomic<int> handled{0};
  std::unique_ptr<HttpServer> server;
  std::thread loop;

  // Port 0 lets the system choose a free port, so tests running side by side do not collide;
  // clients ask server->port() for it. The limits are passed in so that a test can shorten a time
  // or lower a cap and leave the other defaults alone.
  explicit ServerFixture(HttpServerLimits limits, HttpScreen screen = {},
                         std::chrono::milliseconds answer_after = 0ms, HttpProof proof = {}) {
    server = std::make_unique<HttpServer>(
        io, "127.0.0.1", 0,
        [this, answer_after](std::shared_ptr<HttpConnection> c, HttpRequest r) {
          // Counted before answering, so a client that has read its answer can rely on the count
          // including its request.
          ++handled;
          // Captures the connection and the body's size by value, since a delayed answer runs
          // after the handler has returned and its parameters are gone.
          auto answer = [c, size = r.body.size()] { c->respond({200, {}, "ok " + std::to_string(size)}); };
          if (answer_after == 0ms) return answer();
          // The wait happens on another thread because sleeping in the handler would hold up the
          // loop, and with it the timers that a delayed answer is meant to be tested against. The
          // thread captures copies and not `this`, so it does not reach into the fixture.
          std::thread([answer, answer_after] {
            std::this_thread::sleep_for(answer_after);
            answer();
          }).detach();
        },
        std::move(screen), limits, HttpConnectionPlace::Loop, std::move(proof));
    // Accepting starts before the loop thread does: run() returns at once when the io_context has
    // no work, and the pending accept is that work.
    server->start_accepting();
    loop = std::thread([this] { io.run(); });
  }
  // stop() makes run() return although an accept is still pending. The join has to come before the
  // members are destroyed: it keeps the loop from using a dying server, and destroying a thread
  // that is still joinable would end the process.
  ~ServerFixture() {
    io.stop();
    loop.join();
  }
};

// A blocking client whose reads give up after 20 s, so a server that never answers fails the
// test instead of hanging it.
struct Client {
  // Belongs to this client alone and is never run, as the calls here are blocking. It has to
  // precede the socket, which is constructed from it.
  asio::io_context io;
  asio::ip::tcp::socket socket{io};

  explicit Client(std::uint16_t port) {
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    timeval limit{20, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  // Returns once all the bytes are handed to the system, and throws if the connection fails. A
  // test that expects the server to close early needs the overload with an error code instead.
  void send(std::string_view bytes) { asio::write(socket, asio::buffer(bytes)); }
  // Everything until the peer closes; "(no close)" when the read limit passed first.
  std::string read_to_end() {
    std::string all;
    std::array<char, 4096> buf;
    std::error_code ec;
    while (!ec) all.append(buf.data(), socket.read_some(asio::buffer(buf), ec));
    // A reset counts as a close too: a peer that closes a socket with unread input may cause a
    // reset and not an orderly end.
    return ec == asio::error::eof || ec == asio::error::connection_reset ? all : all + "(no close)";
  }
  // One answer with a Content-Length; bytes of the next one stay for the next call.
  std::string read_answer() {
    // Looks for a whole answer in `rest` first and reads from the socket only when there is none,
    // so two answers that arrived together are returned by two calls without a second read.
    std::array<char, 4096> buf;
    std::error_code ec;
    while (true) {
      const auto head_end = rest.find("\r\n\r\n");
      const auto cl = rest.find("Content-Length: ");
      if (head_end != std::string::npos && cl != std::string::npos) {
        // The answer's size is the head, its 4-byte blank line and the declared body. 16 is the
        // length of "Content-Length: ", and stoul stops at the line break after the digits. For
        // the body "ok 10" the field says 5, so the answer ends at head_end + 4 + 5.
        const std::size_t size = head_end + 4 + std::stoul(rest.substr(cl + 16, 20));
        if (rest.size() >= size) {
          std::string answer = rest.substr(0, size);
          rest.erase(0, size);
          return answer;
        }
      }
      // Checked after the search above, so bytes that came before an error still get their chance
      // to form an answer. If they do not, the incomplete remainder is returned and `rest` is left
      // empty.
      if (ec) return std::exchange(rest, {});
      rest.append(buf.data(), socket.read_some(asio::buffer(buf), ec));
    }
  }
  // Bytes received but not yet returned by read_answer. read_to_end reads the socket alone and
  // does not include them.
  std::string rest;
};

// `extra` goes in front of Content-Length, so it must hold complete fields, each ending in "\r\n".
// The length is taken from the body: an empty one declares 0, which the fixture's handler answers
// with "ok 0".
std::string post(std::string_view path, std::string_view body, std::string_view extra = "") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nHost: h\r\n" + std::string(extra) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

TEST(HttpServerBounds, TheScreenAnswersFromTheHeadWithoutWaitingForTheDeclaredBody) {
  ServerFixture f({}, [](const HttpRequest& r) -> std::optional<HttpResponse> {
    if (r.header("x-token") != "right") return HttpResponse{403, {}, "Forbidden"};
    return std::nullopt;
  });
  Client c(f.server->port());
  // Declares 128 MiB and sends none of it. That is also above the 32 MiB body bound tested below,
  // so getting 403 and not 413 shows that the screen decides first.
  c.send("POST /ipc HTTP/1.1\r\nHost: h\r\nContent-Length: 134217728\r\n\r\n");
  const std::string answer = c.read_to_end();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 Forbidden\r\n")) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  EXPECT_EQ(f.handled.load(), 0);
}

TEST(HttpServerBounds, ABodyOverTheLimitIsRefusedBeforeItIsRead) {
  ServerFixture f({});
  Client c(f.server->port());
  // One byte past the bound, 33554433, is refused from the declaration alone. The second client
  // sends exactly 33554432 bytes, which must pass.
  c.send("POST /ipc HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(32 * 1024 * 1024 + 1) + "\r\n\r\n");
  EXPECT_TRUE(c.read_to_end().starts_with("HTTP/1.1 413 ")) << "a body of 32 MiB + 1 byte";
  Client at_limit(f.server->port());
  at_limit.send("POST /ipc HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(32 * 1024 * 1024) + "\r\n\r\n");
  at_limit.send(std::string(32 * 1024 * 1024, 'x'));
  EXPECT_NE(at_limit.read_answer().find("ok 33554432"), std::string::npos);
  // One, not two: the refused request did not reach the handler.
  EXPECT_EQ(f.handled.load(), 1);
}

TEST(HttpServerBounds, BodiesInPiecesAndPipelinedRequestsArriveWhole) {
  ServerFixture f({});
  Client c(f.server->port());
  const std::string request = post("/a", "0123456789");
  // The request is 59 bytes long. The first 20 end inside the Host field, the next 36 finish the
  // head and bring "0123456", and the last write carries "789" together with the whole second
  // request. So the server has to join pieces and also keep what follows a body.
  c.send(request.substr(0, 20));
  c.send(request.substr(20, request.size() - 23));
  c.send(request.substr(request.size() - 3) + post("/b", "xyz"));
  EXPECT_NE(c.read_answer().find("ok 10"), std::string::npos);
  EXPECT_NE(c.read_answer().find("ok 3"), std::string::npos);
  Client big(f.server->port());
  big.send("GET / HTTP/1.1\r\nHost: h\r\nX: " + std::string(70 * 1024, 'a') + "\r\n\r\n");
  EXPECT_TRUE(big.read_to_end().starts_with("HTTP/1.1 431 "));
  Client bad(f.server->port());
  // Here the parser's status reaches the client as the answer's status.
  bad.send("GET / HTTP/3\r\n\r\n");
  EXPECT_TRUE(bad.read_to_end().starts_with("HTTP/1.1 505 "));
}

TEST(HttpServerBounds, ALargeBodyArrivesByteForByteInWhateverPiecesItComes) {
  asio::io_context io;
  HttpServer server(io, "127.0.0.1", 0,
                    [](std::shared_ptr<HttpConnection> c, HttpRequest r) { c->respond({200, {}, std::move(r.body)}); });
  server.start_accepting();
  std::thread loop([&] { io.run(); });
  {
    std::string body(3 << 20, '\0');
    // The first term repeats every 256 bytes and the second shifts the pattern by one every 4093,
    // so a piece that is lost, doubled or out of place changes the comparison below.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 4093) & 0xFF);
    const std::string request = post("/big", body);
    // The first piece is the head and 100 body bytes. The others split the body at uneven places,
    // down to a single byte.
    const std::size_t pieces[] = {request.size() - body.size() + 100, 70000, 1, 1 << 20, 3};
    Client c(server.port());
    std::size_t sent = 0;
    for (const std::size_t piece : pieces) {
      c.send(std::string_view(request).substr(sent, piece));
      sent += piece;
      std::this_thread::sleep_for(5ms);
    }
    // The body's last 2027048 bytes and the next request go out in one write, so reading the body
    // must stop exactly at its declared length. The echo "xyz" shows that nothing of the second
    // request was swallowed.
    c.send(request.substr(sent) + post("/next", "xyz"));
    const std::string answer = c.read_answer();
    // Compared with == inside EXPECT_TRUE so that a failure does not print two bodies of 3 MiB.
    EXPECT_TRUE(answer.substr(answer.find("\r\n\r\n") + 4) == body) << "the body came back changed";
    EXPECT_TRUE(c.read_answer().ends_with("\r\n\r\nxyz"));
  }
  // The loop has to be joined before server and io leave this scope. The client is already gone,
  // as it lives in the inner block.
  io.stop();
  loop.join();
}

TEST(HttpServerBounds, ALargeAnswerToAClientThatDoesNotReadHoldsUpNoOtherClient) {
  asio::io_context io;
  HttpServer server(io, "127.0.0.1", 0, [](std::shared_ptr<HttpConnection> c, HttpRequest r) {
    // Answers from a thread per request, so a respond() that waits for its client to read does not
    // do so on the loop.
    std::thread([c, big = r.path == "/big"] { c->respond({200, {}, big ? std::string(8 << 20, 'z') : "small"}); })
        .detach();
  });
  server.start_accepting();
  std::thread loop([&] { io.run(); });
  {
    Client slow(server.port());
    slow.send(post("/big", ""));
    std::this_thread::sleep_for(200ms);  // the answer fills the socket buffers and waits
    Client other(server.port());
    other.send(post("/small", ""));
    EXPECT_NE(other.read_answer().find("small"), std::string::npos);
    // The slow client starts reading only now, and still has to receive all 8 MiB unchanged.
    const std::string big = slow.read_answer();
    EXPECT_EQ(big.size() - big.find("\r\n\r\n") - 4, 8u << 20);
    EXPECT_EQ(big.find_first_not_of('z', big.find("\r\n\r\n") + 4), std::string::npos);
  }
  io.stop();
  loop.join();
}

TEST(HttpServerBounds, ConnectionsBeyondTheCapAreAnswered503AndClosed) {
  HttpServerLimits limits;
  limits.max_connections = 3;
  ServerFixture f(limits);
  std::vector<std::unique_ptr<Client>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Client>(f.server->port()));
  // Every held connection is accepted once it answers a request.
  for (auto& c : held) {
    c->send(post("/x", ""));
    EXPECT_NE(c->read_answer().find("ok 0"), std::string::npos);
  }
  Client refused(f.server->port());
  // The refusal comes without the client having sent a request.
  EXPECT_TRUE(refused.read_to_end().starts_with("HTTP/1.1 503 Service Unavailable\r\n"));

  held.pop_back();  // a place comes free once the server has seen the close
  std::string answer;
  // The server notices the close at its own pace, so the attempt is repeated, with 50 ms between
  // tries. Each try needs a new client because a refused connection is closed.
  for (int attempt = 0; attempt < 200 && answer.find("ok 0") == std::string::npos; ++attempt) {
    Client again(f.server->port());
    again.send(post("/x", ""));
    answer = again.read_answer();
    if (answer.find("ok 0") == std::string::npos) std::this_thread::sleep_for(50ms);
  }
  EXPECT_NE(answer.find("ok 0"), std::string::npos) << answer;
}

TEST(HttpServerBounds, ClientsThatTrickleTheirHeadsCannotHoldTheCap) {
  HttpServerLimits limits;
  limits.max_connections = 3;
  limits.head_timeout = 400ms;  // the idle time stays long: every trickler sends well within it
  ServerFixture f(limits);
  std::vector<std::unique_ptr<Client>> tricklers;
  for (int i = 0; i < 3; ++i) tricklers.push_back(std::make_unique<Client>(f.server->port()));
  std::atomic<bool> trickling = true;
  std::atomic<int> first_bytes_sent = 0;
  std::thread sender([&] {
    const std::string head = "GET / HTTP/1.1\r\nHost: h\r\nX-Slow: " + std::string(4096, 'a');
    // One byte per client every 20 ms would take over 80 s for the 4096 filler bytes, and the head
    // has no closing blank line, so no trickler ever completes a request.
    for (std::size_t i = 0; trickling && i < head.size(); ++i) {
      for (auto& t : tricklers) {
        // Errors are expected here: the server closes tricklers while this thread is still writing
        // to them.
        std::error_code ignored;
        asio::write(t->socket, asio::buffer(head.data() + i, 1), ignored);
      }
      first_bytes_sent = 1;
      std::this_thread::sleep_for(20ms);
    }
  });
  while (first_bytes_sent.load() == 0) std::this_thread::sleep_for(1ms);
  // Every place is held by a trickler: a newcomer takes the oldest one's place at once.
  Client page(f.server->port());
  page.send(post("/x", ""));
  EXPECT_NE(page.read_answer().find("ok 0"), std::string::npos);
  // The sender uses `tricklers` by reference, so it must be told to stop and be joined before that
  // vector is destroyed.
  trickling = false;
  sender.join();
  EXPECT_EQ(f.handled.load(), 1);

  Client stalled(f.server->port());  // half a head, then nothing: answered at the head time
  stalled.send("GET / HT");
  // Compares the entire answer, so a change to the fields the server adds to its refusals has to
  // be made here as well.
  EXPECT_EQ(stalled.read_to_end(),
            "HTTP/1.1 408 Request Timeout\r\nReferrer-Policy: no-referrer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// The proof of the tests below: a head with "X-Token: right".
bool carries_right_token(const HttpRequest& request) { return request.header("x-token") == "right"; }

std::string with_token(std::string_view path) { return post(path, "", "X-Token: right\r\n"); }

// True when the server closed `client`'s connection (unanswered) within the reads' limit.
bool closed_unanswered(Client& client) { return client.read_to_end().empty(); }

TEST(HttpServerPlaces, ConnectionsThatSendNothingNeverKeepAProvenClientsCallsOut) {
  HttpServerLimits limits;
  limits.max_connections = 8;
  limits.max_unproven_connections = 2;
  limits.unproven_timeout = 60s;  // only a newcomer closes an idle connection within the reads' limit
  ServerFixture f(limits, {}, 0ms, carries_right_token);
  Client member(f.server->port());
  member.send(with_token("/first"));
  EXPECT_NE(member.read_answer().find("ok 0"), std::string::npos);

  std::vector<std::unique_ptr<Client>> idle;
  // Thirty silent connections against two unproven places: at least the first 28 must have been
  // closed to make room.
  for (int i = 0; i < 30; ++i) idle.push_back(std::make_unique<Client>(f.server->port()));
  for (int call = 0; call < 10; ++call) {
    member.send(with_token("/kept"));  // on the connection it proved itself on
    EXPECT_NE(member.read_answer().find("ok 0"), std::string::npos) << call;
    // A new connection is unproven until its head is read, so it first takes a place from an idle
    // one and leaves that share once its token is seen.
    Client fresh(f.server->port());  // and on a new one, among the idle ones
    fresh.send(with_token("/fresh"));
    EXPECT_NE(fresh.read_answer().find("ok 0"), std::string::npos) << call;
  }
  // The oldest silent ones gave their places up; the unproven never held more than their share.
  for (int i = 0; i < 28; ++i) EXPECT_TRUE(closed_unanswered(*idle[i])) << "idle connection " << i;
}

TEST(HttpServerPlaces, AnUnprovenConnectionWaitsForARequestOnlyTheUnprovenTimeFromItsAccept) {
  HttpServerLimits limits;
  limits.unproven_timeout = 300ms;
  ServerFixture f(limits, {}, 0ms, carries_right_token);
  Client member(f.server->port());
  member.send(with_token("/ipc"));
  EXPECT_NE(member.read_answer().find("ok 0"), std::string::npos);
  Client page(f.server->port());  // a page's file: answered, never proven
  page.send(post("/index.html", ""));
  EXPECT_NE(page.read_answer().find("ok 0"), std::string::npos);
  EXPECT_TRUE(closed_unanswered(page));
  // Connects after the page's connection was closed, so the two waits of 300 ms follow one another
  // and the member's connection is well past that age when it is used again.
  Client silent(f.server->port());
  EXPECT_TRUE(closed_unanswered(silent));
  // Longer than the unproven time since its accept, and the member's connection still answers.
  member.send(with_token("/ipc"));
  EXPECT_NE(member.read_answer().find("ok 0"), std::string::npos);
}

TEST(HttpServerPlaces, AnsweredUnprovenConnectionsGiveWayToNewcomersBeyondTheirShare) {
  HttpServerLimits limits;
  limits.max_unproven_connections = 1;
  limits.unproven_timeout = 60s;  // only a newcomer closes the page's connection within the reads' limit
  ServerFixture f(limits, {}, 0ms, carries_right_token);
  Client page(f.server->port());
  page.send(post("/index.html", ""));
  EXPECT_NE(page.read_answer().find("ok 0"), std::string::npos);
  // Sends nothing until the page is found closed, which shows that being accepted is enough to
  // take the place.
  Client newcomer(f.server->port());
  EXPECT_TRUE(closed_unanswered(page));
  newcomer.send(post("/index.html", ""));
  EXPECT_NE(newcomer.read_answer().find("ok 0"), std::string::npos);
}

TEST(HttpServerPlaces, WhenEveryPlaceIsHeldByAProvenConnectionANewcomerIsAnswered503) {
  HttpServerLimits limits;
  limits.max_connections = 2;
  ServerFixture f(limits, {}, 0ms, carries_right_token);
  std::vector<std::unique_ptr<Client>> members;
  for (int i = 0; i < 2; ++i) {
    members.push_back(std::make_unique<Client>(f.server->port()));
    members.back()->send(with_token("/ipc"));
    EXPECT_NE(members.back()->read_answer().find("ok 0"), std::string::npos);
  }
  // Unlike silent or trickling connections, proven ones are not closed to make room, even while
  // they are idle between requests.
  Client refused(f.server->port());
  EXPECT_TRUE(refused.read_to_end().starts_with("HTTP/1.1 503 Service Unavailable\r\n"));
}

TEST(HttpServerBounds, AnIdleConnectionIsClosedButARequestBeingAnsweredIsNot) {
  HttpServerLimits limits;
  limits.idle_timeout = 300ms;
  ServerFixture f(limits, {}, 900ms);
  Client idle(f.server->port());
  idle.send("POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nab");  // two bytes of five, then silence
  EXPECT_EQ(idle.read_to_end(), "");
  // A request with an incomplete body does not reach the handler.
  EXPECT_EQ(f.handled.load(), 0);

  Client busy(f.server->port());  // the answer takes three idle times
  busy.send(post("/x", "abc"));
  EXPECT_NE(busy.read_answer().find("ok 3"), std::string::npos);
  EXPECT_EQ(busy.read_to_end(), "");  // and then idle again: closed
}

TEST(HttpServerThreads, ASlowAnswerOnItsConnectionsOwnThreadHoldsUpNoOtherConnection) {
  asio::io_context io;
  std::atomic<bool> slow_done = false;
  // Held by pointer so that the test can destroy the server while both clients are still in scope
  // and can watch their connections end.
  auto server = std::make_unique<HttpServer>(
      io, "127.0.0.1", 0,
      [&](std::shared_ptr<HttpConnection> c, HttpRequest r) {
        if (r.path == "/slow") {
          std::this_thread::sleep_for(1500ms);  // on the connection's thread, as a long command runs
          slow_done = true;
        }
        c->respond({200, {}, "ok " + r.path});
      },
      HttpScreen{}, HttpServerLimits{}, HttpConnectionPlace::OwnThread);
  server->start_accepting();
  std::thread loop([&] { io.run(); });
  Client slow(server->port());
  slow.send(post("/slow", ""));
  // Gives the slow request time to reach its handler. The three fast answers then have about 1400
  // ms left before slow_done turns true.
  std::this_thread::sleep_for(100ms);
  Client fast(server->port());
  for (int i = 0; i < 3; ++i) {
    fast.send(post("/fast", ""));
    EXPECT_NE(fast.read_answer().find("ok /fast"), std::string::npos);
  }
  // Has to be checked before the slow answer is read, since by then the flag is set.
  EXPECT_FALSE(slow_done.load()) << "the other connection waited for the slow answer";
  EXPECT_NE(slow.read_answer().find("ok /slow"), std::string::npos);

  io.stop();
  loop.join();
  server.reset();  // ends both connections, which the clients still hold open
  EXPECT_EQ(fast.read_to_end(), "");
  EXPECT_EQ(slow.read_to_end(), "");
}

// The host's screen checks the Host header against the bound port on the connection's thread,
// which can come after accepting stopped (the host going away).
TEST(HttpServerThreads, AHeadScreenedAfterAcceptingStoppedStillReadsTheBoundPort) {
  asio::io_context io;
  std::unique_ptr<HttpServer> server;
  std::atomic<int> screened_port = -1;
  server = std::make_unique<HttpServer>(
      io, "127.0.0.1", 0, [](std::shared_ptr<HttpConnection> c, HttpRequest r) { c->respond({200, {}, "ok " + r.path}); },
      [&](const HttpRequest&) -> std::optional<HttpResponse> {
        // Captures the pointer by reference because the server does not exist yet when the screen
        // is built. It is read when a head arrives, after the assignment.
        screened_port = server->port();
        return std::nullopt;
      },
      HttpServerLimits{}, HttpConnectionPlace::OwnThread);
  const int port = server->port();
  server->start_accepting();
  std::thread loop([&] { io.run(); });
  Client client(static_cast<std::uint16_t>(port));
  client.send(post("/first", ""));
  EXPECT_NE(client.read_answer().find("ok /first"), std::string::npos);
  // Ends accepting but leaves the open connection alone, so the second request travels on the same
  // socket.
  server->stop_accepting();
  client.send(post("/second", ""));
  EXPECT_NE(client.read_answer().find("ok /second"), std::string::npos);
  // Each screened head overwrites the value, so after the second answer it holds the port as read
  // once accepting had stopped.
  EXPECT_EQ(screened_port.load(), port);

  io.stop();
  loop.join();
  server.reset();
}

}  // namespace
}  // namespace solvenar
