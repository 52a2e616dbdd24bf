/*
 * Runs the client end to end against scripted servers on the loopback interface. A test scripts
 * its replies by request target, sends through the blocking helper, and then compares the response
 * with what the server recorded: the requests, their place on a connection and the number of
 * connections accepted. Faults are scripted too, such as a declared length that differs from the
 * body or a connection closed after a given number of bytes. Idle and time limits are checked with
 * real waits, so the gap between a wait and its limit decides how steady a test is. Smaller tests
 * cover status texts, media types and certificate checks.
 */
#include "services/api_layer/http/http_client.hpp"
#include "services/api_layer/http/http_fields.hpp"
#include "services/api_layer/http/status_reason.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"
#include "support/resident_memory.hpp"
#include "support/test_certificates.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace fellgrove::http {
namespace {

using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using namespace std::chrono_literals;

// The other fields keep their defaults, which the tests rely on for a plain 200 reply.
ScriptedResponse ok(std::string body = "ok") {
  ScriptedResponse response;
  response.body = std::move(body);
  return response;
}

// The program's own limit by default: tests that check the limit give theirs.
HttpClient make_client(std::chrono::milliseconds timeout = 30s) {
  auto client = HttpClient::create({timeout, std::nullopt});
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

// Blocks the test's thread until the transfer ends. That works because the clients here are made
// without an executor and drive their transfers on their own thread; with a client on an event
// loop that this same thread should run, get() would wait forever.
Result<Response> send(const HttpClient& client, Request request, SendOptions options = {}) {
  return client.send(std::move(request), std::move(options)).get();
}

TEST(HttpClient, SendsMethodHeadersAndBodyAsGivenAndReusesTheConnection) {
  LoopbackHttpServer server([](const RecordedRequest&) { return ok(); });
  auto client = make_client();
  Request request(Method::Put, server.url("/items/7?x=1"));
  request.append_header("Authorization", "Basic one");
  // The same name in another case is appended, not merged: the server must count two headers under
  // a lookup that ignores case.
  request.append_header("authorization", "Basic two");
  // libcurl takes a bare "Name:" as an order to leave the header out, so an empty value needs its
  // other form. The check below tells a header that is present and empty from one that is absent.
  request.append_header("X-Empty", "");
  request.set_text_body("plain bytes");
  auto response = send(client, std::move(request));
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "ok");

  auto second = send(client, Request(Method::Delete, server.url("/items/7")));
  ASSERT_TRUE(second.has_value());

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/items/7?x=1");
  EXPECT_EQ(requests[0].header_count("Authorization"), 2u);
  EXPECT_EQ(requests[0].header("X-Empty"), "");
  EXPECT_EQ(requests[0].body, "plain bytes");
  // "plain bytes" is 5 + 1 + 5 = 11 bytes long.
  EXPECT_EQ(requests[0].header("Content-Length"), "11");
  EXPECT_FALSE(requests[0].header("Content-Type").has_value());  // a text body is not labelled
  // libcurl can add "Expect: 100-continue" to an upload by itself, and would then hold the body
  // back while it waits for an interim reply.
  EXPECT_FALSE(requests[0].header("Expect").has_value());
  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_TRUE(requests[1].body.empty());
  // Two requests over one accepted connection: the DELETE went out on the one the PUT had used.
  EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST(HttpClient, RefusesHeadersWithControlCharactersBeforeSending) {
  LoopbackHttpServer server([](const RecordedRequest&) { return ok(); });
  auto client = make_client();
  struct Case { std::string name, value, message; };
  // A CR LF inside a value would end the header line and let the rest of the value pass as a
  // header of its own.
  for (const auto& c : {Case{"X-Test", "a\r\nInjected: 1", "invalid value for HTTP header 'X-Test': control character"},
                        Case{"X-Test", std::string("a\0b", 3), "invalid value for HTTP header 'X-Test': control character"},
                        Case{"X-Test", "a\x7f", "invalid value for HTTP header 'X-Test': control character"},
                        Case{"Bad Name", "v", "invalid HTTP header name (not a token)"},
                        Case{"", "v", "invalid HTTP header name (not a token)"}}) {
    Request request(Method::Get, server.url("/"));
    request.append_header(c.name, c.value);
    auto response = send(client, std::move(request));
    ASSERT_FALSE(response.has_value()) << c.name;
    EXPECT_EQ(response.error().message, c.message);
  }
  // A tab is a control character too, but HTTP allows it inside a header value, so this request
  // must go through.
  Request tabbed(Method::Get, server.url("/"));
  tabbed.append_header("X-Tab", "a\tb");
  EXPECT_TRUE(send(client, std::move(tabbed)).has_value());
  // The five refused requests left no trace at the server; the one recorded is the request with
  // the tab.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, AUrlThatDoesNotParseFailsTheSend) {
  auto client = make_client();
  // Building the request reports nothing. The parse error is kept until the send, which returns it
  // in place of a response.
  auto response = send(client, Request(Method::Get, "https://exa mple.com/{id}"));
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().message, "Invalid URL: domain-invalid-code-point");
  // This URL parses, so it gets past the first check and is refused for its scheme instead.
  auto ftp = send(client, Request(Method::Get, "ftp://127.0.0.1/x"));
  ASSERT_FALSE(ftp.has_value());
  EXPECT_EQ(ftp.error().message, "unsupported URL scheme 'ftp'");
}

TEST(HttpClient, RedirectsAreNotFollowedUnlessAsked) {
  LoopbackHttpServer server([](const RecordedRequest& request) {
    return request.target == "/from" ? LoopbackHttpServer::redirect("/to") : ok("arrived");
  });
  auto client = make_client();
  auto response = send(client, Request(Method::Get, server.url("/from")));
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(response->header("location"), "/to");
  // The 302 itself is the final response, and the single recorded request shows that "/to" was not
  // fetched.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(HttpClient, SameOriginPolicyFollowsOnlyHopsOnTheFirstOrigin) {
  LoopbackHttpServer elsewhere([](const RecordedRequest&) { return ok("elsewhere"); });
  LoopbackHttpServer server([&](const RecordedRequest& request) {
    if (request.target == "/here") return LoopbackHttpServer::redirect("/final", 307);
    // Both this target and the next lead to the second server. Its port differs from the first
    // one's, and the port is part of an origin, so both hops leave the origin, whether the host is
    // written as in the server's own URL or as "localhost".
    if (request.target == "/away") return LoopbackHttpServer::redirect(elsewhere.url("/x"));
    if (request.target == "/by-name") return LoopbackHttpServer::redirect(
        "http://localhost:" + std::to_string(elsewhere.port()) + "/x");
    return ok("final " + request.method + " " + request.body);
  });
  auto client = make_client();
  Request post(Method::Post, server.url("/here"));
  post.set_text_body("kept");
  auto followed = send(client, std::move(post), {RedirectPolicy::same_origin(), std::nullopt});
  ASSERT_TRUE(followed.has_value());
  EXPECT_EQ(followed->status, 200);
  EXPECT_EQ(followed->body, "final POST kept");  // 307 keeps method and body
  EXPECT_EQ(followed->url.href(), server.url("/final"));

  for (auto target : {"/away", "/by-name"}) {
    auto refused = send(client, Request(Method::Get, server.url(target)), {RedirectPolicy::same_origin(), std::nullopt});
    // A hop that leaves the origin is not an error under this policy: the caller gets the redirect
    // reply itself, with its status and headers.
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 302) << target;
  }
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(HttpClient, CheckedPolicyAsksBeforeEveryHop) {
  LoopbackHttpServer elsewhere([](const RecordedRequest& request) {
    // The reply repeats the method and the Authorization header that arrived, so the test can read
    // from the body what the last hop carried.
    return ok("image " + request.method + " auth=" + request.header("Authorization").value_or("none"));
  });
  LoopbackHttpServer server([&](const RecordedRequest& request) {
    // The chain is POST /a, answered 303, then GET /b, answered 301, then GET /img on the other
    // server. The first hop stays on the origin and the second leaves it, so one request shows
    // both cases.
    if (request.target == "/a") return LoopbackHttpServer::redirect("/b", 303);
    if (request.target == "/b") return LoopbackHttpServer::redirect(elsewhere.url("/img"), 301);
    return ok();
  });
  auto client = make_client();
  std::vector<std::string> hops;
  // The check runs on the client's thread while the test waits for the response. The list needs no
  // lock because the test reads it after that wait has ended, and it must outlive the send because
  // it is captured by reference.
  auto record_hop = RedirectPolicy::checked([&hops](const url::Url& next) -> Status {
    hops.push_back(next.href());
    return {};
  });
  Request post(Method::Post, server.url("/a"));
  post.append_header("Authorization", "Bearer secret");
  post.set_text_body("x");
  auto response = send(client, std::move(post), {record_hop, std::nullopt});
  ASSERT_TRUE(response.has_value());
  EXPECT_EQ(response->body, "image GET auth=none");  // 303 turns POST into GET; a new origin gets no credentials
  // The list holds the targets of the hops, including the one on the same origin, but not the URL
  // the request started with.
  EXPECT_EQ(hops, (std::vector<std::string>{server.url("/b"), elsewhere.url("/img")}));

  auto refuse = RedirectPolicy::checked([](const url::Url& next) -> Status {
    return fail(CoreError::validation("refused " + next.pathname()));
  });
  auto refused = send(client, Request(Method::Get, server.url("/a")), {refuse, std::nullopt});
  ASSERT_FALSE(refused.has_value());
  // The check's own error comes back unchanged as the result of the send, unlike the same-origin
  // policy, which hands over the redirect reply.
  EXPECT_EQ(refused.error(), CoreError::validation("refused /b"));
}

TEST(HttpClient, SuccessBodyLimitAppliesToDeclaredAndActualLengths) {
  LoopbackHttpServer server([](const RecordedRequest& request) {
    ScriptedResponse response;
    response.generated_body_size = 1000;
    // The body stays at 1000 bytes, within the bound, while the header promises 1001: the declared
    // length alone must end the transfer.
    if (request.target == "/declared") response.declared_length = 1001;
    if (request.target == "/undeclared") {
      response.generated_body_size = 1001;
      // Without a Content-Length the client can find the 1001st byte just by counting what it
      // reads.
      response.omit_content_length = true;
    }
    if (request.target == "/error") {
      response.status = 500;
      response.generated_body_size = 5000;
    }
    return response;
  });
  auto client = make_client();
  // The bound is inclusive: "/exact" sends 1000 bytes under a bound of 1000 and is returned whole.
  SendOptions limited{RedirectPolicy::none(), 1000};
  auto exact = send(client, Request(Method::Get, server.url("/exact")), limited);
  ASSERT_TRUE(exact.has_value());
  EXPECT_FALSE(exact->body_limit_exceeded);
  EXPECT_EQ(exact->body.size(), 1000u);
  for (auto target : {"/declared", "/undeclared"}) {
    auto over = send(client, Request(Method::Get, server.url(target)), limited);
    ASSERT_TRUE(over.has_value()) << target;
    EXPECT_TRUE(over->body_limit_exceeded) << target;
    EXPECT_TRUE(over->body.empty());
    EXPECT_EQ(over->status, 200);
  }
  auto error_body = send(client, Request(Method::Get, server.url("/error")), limited);
  ASSERT_TRUE(error_body.has_value());
  EXPECT_FALSE(error_body->body_limit_exceeded);
  // A 500 reply is not held to the success bound: 5000 bytes pass a bound of 1000, since they are
  // well under what is kept of an error body.
  EXPECT_EQ(error_body->body.size(), 5000u);
}

TEST(HttpClient, ErrorBodiesKeepTheirFirstMebibyteAndNoDeclaredLengthIsAllocatedAhead) {
  // 200 MiB, or 209,715,200 bytes: far above the 64 MiB of memory growth allowed below, so a
  // client that kept the whole reply would be noticed.
  constexpr std::size_t kHuge = 200u << 20;
  LoopbackHttpServer server([&](const RecordedRequest& request) {
    ScriptedResponse response;
    response.status = 500;
    response.generated_body_size = request.target == "/huge" ? kHuge : kKeptErrorBodyBytes;
    if (request.target == "/promised") {
      response.status = 200;
      response.generated_body_size.reset();
      response.body = "short";
      // 60 MiB is below the 64 MiB bound given with this request, so the declared length is
      // accepted and the transfer goes on to the body. That is the point at which a buffer might
      // be reserved for it.
      response.declared_length = 60u << 20;
    }
    return response;
  });
  auto client = make_client(20s);
  // The watch starts after the client and server are set up, so that the rise measured is that of
  // the transfer.
  testing::PeakResidentWatch memory;
  auto huge = send(client, Request(Method::Get, server.url("/huge")));
  ASSERT_TRUE(huge.has_value()) << huge.error().message;
  EXPECT_LT(memory.rise(), 64u << 20);
  EXPECT_EQ(huge->status, 500);
  EXPECT_EQ(huge->body.size(), kKeptErrorBodyBytes);
  EXPECT_EQ(huge->body.find_first_not_of('x'), std::string::npos);
  EXPECT_TRUE(huge->body_truncated);
  // Ending the transfer at the kept size is the client's own decision and must not be reported as
  // a body that failed to arrive.
  EXPECT_FALSE(huge->body_error.has_value());

  auto whole = send(client, Request(Method::Get, server.url("/whole")));
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->body.size(), kKeptErrorBodyBytes);
  // A body of exactly 1,048,576 bytes is complete. The flag needs at least one byte more, so "at
  // the limit" and "cut off" stay apart.
  EXPECT_FALSE(whole->body_truncated);

  // Sixty MiB promised within a 64 MiB bound, five bytes sent, then the connection closed.
  auto promised = send(client, Request(Method::Get, server.url("/promised")), {RedirectPolicy::none(), 64u << 20});
  ASSERT_TRUE(promised.has_value());
  // Five of the 62,914,560 promised bytes came: the response is still returned, with the part that
  // arrived and the error text beside it.
  EXPECT_TRUE(promised->body_error.has_value());
  EXPECT_TRUE(promised->body == "short");
  // The capacity shows what was allocated, which the size of five bytes would hide: a reserve made
  // from the declared length would be 60 times this limit.
  EXPECT_LT(promised->body.capacity(), 1u << 20);
}

// The limit is wide enough for a loopback head even on a loaded machine, and the slow parts take
// several times the limit. A head that still comes late (the send fails as a whole) says nothing
// about the body's share of the limit, so that try is repeated; a body read to its end is a fault.
TEST(HttpClient, TotalTimeLimitCoversTheHeadAndTheBody) {
  LoopbackHttpServer server([](const RecordedRequest& request) {
    ScriptedResponse response;
    if (request.target == "/slow-head") {
      response.delay_before_head = 4s;
    } else {
      response.body = std::string(100, 'b');
      response.piece_size = 10;
      // 100 bytes in pieces of 10 make ten pieces, so with 400 ms between them the body takes
      // about four seconds, while its head can arrive early. The 1 s limit therefore falls in the
      // middle of the body.
      response.delay_between_pieces = 400ms;
    }
    return response;
  });
  auto client = make_client(1s);
  auto head = send(client, Request(Method::Get, server.url("/slow-head")));
  ASSERT_FALSE(head.has_value());
  EXPECT_NE(head.error().message.find("timed out"), std::string::npos) << head.error().message;

  bool body_timed_out = false;
  for (int attempt = 0; attempt < 5 && !body_timed_out; ++attempt) {
    auto body = send(client, Request(Method::Get, server.url("/slow-body")));
    if (!body.has_value()) {
      EXPECT_NE(body.error().message.find("timed out"), std::string::npos) << body.error().message;
      continue;  // the head itself was late
    }
    ASSERT_TRUE(body->body_error.has_value()) << "a body of four seconds was read whole under a 1 s limit";
    // Once the head has arrived, the time limit no longer fails the send: the response is returned
    // and the text goes into its body error.
    EXPECT_NE(body->body_error->find("timed out"), std::string::npos) << *body->body_error;
    body_timed_out = true;
  }
  EXPECT_TRUE(body_timed_out) << "no try got its head within the limit";
}

TEST(HttpClient, ABodyCutShortIsABodyErrorAndNoResponseIsATransportError) {
  LoopbackHttpServer server([](const RecordedRequest& request) {
    ScriptedResponse response;
    response.body = "short";
    // "short" is 5 bytes of a promised 50, so "/cut" ends inside the body, after a complete head.
    response.declared_length = 50;
    // Closing after 0 bytes means that not even a status line is sent, so there is no response to
    // return and the send itself fails.
    if (request.target == "/close") response.close_after_bytes = 0;
    return response;
  });
  auto client = make_client();
  auto cut = send(client, Request(Method::Get, server.url("/cut")));
  ASSERT_TRUE(cut.has_value());
  ASSERT_TRUE(cut->body_error.has_value());
  EXPECT_EQ(cut->status, 200);

  auto closed = send(client, Request(Method::Get, server.url("/close")));
  ASSERT_FALSE(closed.has_value());
  EXPECT_FALSE(closed.error().message.empty());
}

// A site that answers the first request on each connection and drops a reused connection once it
// has read the request, without a word: as a site does that closes an idle connection just as the
// next request arrives. Requests under "/kept" are answered on any connection.
LoopbackHttpServer::Handler drops_reused_connections() {
  return [](const RecordedRequest& request) {
    ScriptedResponse response = ok(request.target);
    // The count starts at 1 with the first request on a connection, so anything above 1 arrived on
    // a reused one. Closing after 0 bytes happens once the request is recorded, which lets the
    // tests count how often it was sent.
    if (request.on_connection > 1 && !request.target.starts_with("/kept")) response.close_after_bytes = 0;
    return response;
  };
}

// Picks the recorded requests for one target, in the order the server lists them. An empty result
// means none arrived; where a test then takes at(0), the exception fails that test.
std::vector<RecordedRequest> received(const LoopbackHttpServer& server, std::string_view target) {
  std::vector<RecordedRequest> found;
  for (auto& request : server.requests()) {
    if (request.target == target) found.push_back(std::move(request));
  }
  return found;
}

TEST(HttpClient, ARequestLostOnAReusedConnectionIsSentOnceAndFails) {
  LoopbackHttpServer server(drops_reused_connections());
  auto client = make_client();
  for (Method method : {Method::Get, Method::Post, Method::Put, Method::Delete}) {
    const std::string target = "/dropped/" + std::string(method_name(method));
    SCOPED_TRACE(target);
    // Each round needs a warm connection. The previous round's was dropped by the server, so this
    // request opens a new one and leaves it in the pool, and the request under test becomes the
    // second on it.
    ASSERT_TRUE(send(client, Request(Method::Get, server.url("/open"))).has_value());
    Request dropped(method, server.url(target));
    if (method != Method::Get) dropped.set_text_body("once");
    auto lost = send(client, std::move(dropped));
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().message, kConnectionLostText);
    const auto arrived = received(server, target);
    // One arrival, for methods with and without a body, shows that nothing sent the request again
    // behind the caller's back.
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].on_connection, 2u);
  }
  // The client stays usable: the next request opens a fresh connection.
  auto after = send(client, Request(Method::Get, server.url("/after")));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->body, "/after");
}

TEST(HttpClient, AFreshConnectionIsOpenedWhenAskedThoughOneIsPooled) {
  LoopbackHttpServer server([](const RecordedRequest& request) { return ok(request.target); });
  auto client = make_client();
  ASSERT_TRUE(send(client, Request(Method::Get, server.url("/pooled"))).has_value());
  SendOptions fresh;
  fresh.connection = ConnectionUse::Fresh;
  auto answered = send(client, Request(Method::Get, server.url("/fresh")), fresh);
  ASSERT_TRUE(answered.has_value()) << answered.error().message;
  EXPECT_EQ(answered->body, "/fresh");
  ASSERT_TRUE(send(client, Request(Method::Get, server.url("/later"))).has_value());
  // A first request on its connection although "/pooled" had left one ready. Both connections are
  // in the pool afterwards, so "/later" is the second request on whichever it takes, and the total
  // stays at two.
  EXPECT_EQ(received(server, "/fresh").at(0).on_connection, 1u);
  EXPECT_EQ(received(server, "/later").at(0).on_connection, 2u);  // a pooled connection is used again
  EXPECT_EQ(server.connections_accepted(), 2u);
}

// The wait is the point: a connection is given up once it has idled as long as the limit.
TEST(HttpClient, APooledConnectionIdleForTheLimitIsNotReused) {
  LoopbackHttpServer server(drops_reused_connections());
  HttpClientConfig config;
  config.pooled_idle_limit = 2s;
  auto client = HttpClient::create(config);
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(send(*client, Request(Method::Get, server.url("/kept/first"))).has_value());
  // The "/kept" targets are answered on a reused connection as well, so this request can prove
  // that reuse works before the limit is reached.
  ASSERT_TRUE(send(*client, Request(Method::Get, server.url("/kept/soon"))).has_value());
  EXPECT_EQ(received(server, "/kept/soon").at(0).on_connection, 2u);
  std::this_thread::sleep_for(2500ms);
  // This target is outside "/kept": had the client taken the old connection, the server would have
  // dropped the request and the send would fail. An answer therefore already shows that a new one
  // was opened.
  auto late = send(*client, Request(Method::Get, server.url("/late")));
  ASSERT_TRUE(late.has_value()) << late.error().message;
  EXPECT_EQ(late->body, "/late");
  const auto arrived = received(server, "/late");
  ASSERT_EQ(arrived.size(), 1u);
  EXPECT_EQ(arrived[0].on_connection, 1u);
}

TEST(HttpClient, AConnectionIsKeptAsLongAsItsSiteSaysLessAMargin) {
  // Without the site's word a connection idle for a whole second would be given up here.
  LoopbackHttpServer server([](const RecordedRequest& request) {
    ScriptedResponse response = ok(request.target);
    response.headers = {{"Keep-Alive", "timeout=4, max=100"}};
    return response;
  });
  HttpClientConfig config;
  config.pooled_idle_limit = 1s;
  auto client = HttpClient::create(config);
  ASSERT_TRUE(client.has_value());
  ASSERT_TRUE(send(*client, Request(Method::Get, server.url("/first"))).has_value());
  // 1.5 s lies beyond the configured limit of 1 s but within the site's 4 s less the margin, so
  // reuse after it can come just from the Keep-Alive header. A longer sleep could run into the
  // margin.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(send(*client, Request(Method::Get, server.url("/after-a-pause"))).has_value());
  EXPECT_EQ(received(server, "/after-a-pause").at(0).on_connection, 2u);
  EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST(HttpClient, APrewarmOpensNothingWhereTheSiteSpeaksHttp11) {
  // curl would close such a connection unused: the requests open theirs as before.
  LoopbackHttpServer server([](const RecordedRequest& request) { return ok(request.target); });
  auto client = make_client();
  const auto site = *url::Url::parse(server.url("/"));
  client.prewarm(site);
  ASSERT_TRUE(send(client, Request(Method::Get, server.url("/first"))).has_value());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Connections are numbered from 1. Had the prewarm opened one that was then left unused, the
  // request would have come on number 2 and two would have been accepted.
  EXPECT_EQ(requests[0].connection, 1u);
  EXPECT_EQ(server.connections_accepted(), 1u);
}

TEST(HttpClient, ConcurrentRequestsAllCompleteAndAsioCallersAwaitThem) {
  LoopbackHttpServer server([](const RecordedRequest& request) { return ok(request.target); });
  auto client = make_client();
  std::vector<std::future<Result<Response>>> futures;
  // All sixteen are started before the first is awaited. Each reply repeats its target, so an
  // answer handed to the wrong caller would show in the comparison below.
  for (int i = 0; i < 16; ++i) futures.push_back(client.send(Request(Method::Get, server.url("/n" + std::to_string(i)))));
  for (int i = 0; i < 16; ++i) {
    auto response = futures[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->body, "/n" + std::to_string(i));
  }

  asio::io_context io;
  // The coroutine uses the lambda's captures after its first suspension, so the lambda must
  // outlive it. As a named local it does; a temporary called in the co_spawn line would be gone
  // before run() starts.
  auto task = [&]() -> asio::awaitable<std::string> {
    auto response = co_await client.async_send(Request(Method::Get, server.url("/awaited")), SendOptions{},
                                               asio::use_awaitable);
    co_return response ? response->body : response.error().message;
  };
  auto result = asio::co_spawn(io, task(), asio::use_future);
  // The transfer advances on the client's thread, not here. The pending operation holds
  // outstanding work on this context, so run() stays until the completion has been deferred to it
  // and the coroutine has finished; get() then has its value at once.
  io.run();
  EXPECT_EQ(result.get(), "/awaited");
}

TEST(HttpClient, AnUnreadableCaFileFailsCreation) {
  // The file is read when the client is made, so a wrong path shows here and not as a failed
  // handshake on some later request.
  auto client = HttpClient::create({30s, std::filesystem::path("/nonexistent/ca.pem")});
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().message, "Unable to read CA file '/nonexistent/ca.pem'");
}

TEST(StatusReason, NamesRegisteredCodesOnly) {
  EXPECT_EQ(status_line_text(404), "404 Not Found");
  EXPECT_EQ(status_line_text(413), "413 Content Too Large");
  EXPECT_EQ(status_line_text(429), "429 Too Many Requests");
  // 418 has no reason phrase of its own in the HTTP status registry, so it is treated like the
  // unassigned 599.
  EXPECT_EQ(status_line_text(418), "418 <unknown status code>");
  EXPECT_EQ(status_line_text(599), "599 <unknown status code>");
}

// The status line the stand-in server sends for one GET, read off a plain socket so that no
// client's own reading of it stands between.
std::string status_line_from(const LoopbackHttpServer& server) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    const std::string_view request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(::send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    char chunk[512];
    // One recv may return just part of the line, so pieces are collected until the first CR LF.
    // The loop also ends when the server closes (0) or the read fails (-1), which keeps it from
    // running on without data.
    while (reply.find("\r\n") == std::string::npos) {
      const auto got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      reply.append(chunk, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  // If no CR LF came, find gives npos and the whole reply is returned. After a failed connect that
  // is an empty string, which matches none of the expected lines and so fails the comparison.
  return reply.substr(0, reply.find("\r\n"));
}

TEST(StatusReason, TheStandInServerNamesEveryRegisteredCode) {
  struct Case {
    int status;
    std::string_view reason;
    std::string_view line;
  };
  // An empty reason leaves the wording to the server: the registered phrase, or "Status" for a
  // code without one, as with 599. A reason given in the script wins over the registered one, as
  // the 404 case shows.
  const Case cases[] = {
      {200, "", "HTTP/1.1 200 OK"},
      {403, "", "HTTP/1.1 403 Forbidden"},
      {429, "", "HTTP/1.1 429 Too Many Requests"},
      {502, "", "HTTP/1.1 502 Bad Gateway"},
      {599, "", "HTTP/1.1 599 Status"},
      {404, "Gone Away", "HTTP/1.1 404 Gone Away"},
  };
  for (const Case& c : cases) {
    LoopbackHttpServer server([&](const RecordedRequest&) {
      ScriptedResponse response;
      response.status = c.status;
      response.reason = std::string(c.reason);
      return response;
    });
    EXPECT_EQ(status_line_from(server), c.line) << c.status;
  }
}

TEST(MediaType, AcceptsTypeSlashSubtypeWithParameters) {
  // The last value holds a semicolon inside quotes, which belongs to the parameter and must not be
  // read as the start of another.
  for (auto good : {"audio/webm", "text/plain; charset=utf-8", "application/vnd.api+json", "a/b;x=\"q;uoted\""}) {
    EXPECT_TRUE(check_media_type(good).has_value()) << good;
  }
  // Among the refused are a parameter without "=" and a value, a quoted string that does not end,
  // and a CR LF, which would otherwise break out of the header the type is written into.
  for (auto bad : {"", "audio", "audio/", "/webm", "audio/we bm", "audio/webm; x", "a/b; x=\"open", "a/b\r\nX: y"}) {
    auto checked = check_media_type(bad);
    ASSERT_FALSE(checked.has_value()) << bad;
    EXPECT_TRUE(checked.error().message.starts_with("invalid media type: ")) << bad;
  }
}

}  // namespace
}  // namespace fellgrove::http

namespace fellgrove::http {
namespace {

// GoogleTest makes a new fixture object for each test, so each has its own authority and folder,
// and a certificate from one test means nothing to a client of another.
class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("http-tls-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
  fellgrove::testing::TestCertificateAuthority authority_;
};

TEST_F(TlsTest, AnExtraCaFileIsTrustedBesideTheSystemRoots) {
  // The certificate carries both the address and the name, because the test connects once by each
  // and the host in the URL must match an entry of the matching kind.
  LoopbackHttpServer server([](const RecordedRequest&) { return ok("secure"); }, authority_.issue({"localhost"}, {"127.0.0.1"}));
  auto client = HttpClient::create({30s, authority_.write_ca_file(folder_)});
  ASSERT_TRUE(client.has_value()) << client.error().message;
  auto response = send(*client, Request(Method::Get, server.url("/")));
  ASSERT_TRUE(response.has_value()) << response.error().message;
  EXPECT_EQ(response->body, "secure");
  auto by_name = send(*client, Request(Method::Get, "https://localhost:" + std::to_string(server.port()) + "/"));
  EXPECT_TRUE(by_name.has_value());
}

TEST_F(TlsTest, VerificationStaysOnWithoutTheCaAndForTheWrongName) {
  // The certificate is wrong in two ways for this test: its issuer is unknown to a plain client,
  // and it names a host other than the one in the URL. The two clients below meet these one at a
  // time.
  LoopbackHttpServer server([](const RecordedRequest&) { return ok("secure"); }, authority_.issue({"other.test"}, {}));
  auto plain = make_client();
  auto untrusted = send(plain, Request(Method::Get, server.url("/")));
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_NE(untrusted.error().message.find("certificate"), std::string::npos) << untrusted.error().message;

  // This client knows the issuer, so the name is the remaining reason to refuse. Adding a CA file
  // must not loosen that check.
  auto trusting = *HttpClient::create({30s, authority_.write_ca_file(folder_)});
  auto wrong_name = send(trusting, Request(Method::Get, server.url("/")));
  ASSERT_FALSE(wrong_name.has_value());
  // Both attempts ended in the TLS handshake, before any HTTP request was sent, so no header or
  // body reached a server that had not proved its name.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace fellgrove::http
