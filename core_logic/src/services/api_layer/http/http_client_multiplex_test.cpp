/*
 * Checks against a loopback HTTP/2 server that requests in flight together share one TLS
 * connection, and that a prewarmed connection is the one the next requests take. The fixture's
 * sign-in helper makes a client that trusts the test's own certificate authority and sends one
 * request, so the server's counts start at one connection and one request. Each test then stays
 * within the idle limit or sleeps past it, sends three requests at once and compares the server's
 * counts.
 */
#include "services/api_layer/http/http_client.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <future>
#include <thread>
#include <vector>

#include "support/loopback_http2_server.hpp"
#include "support/test_certificates.hpp"

namespace fellgrove::http {
namespace {

using namespace std::chrono_literals;

class MultiplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("http-h2-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A client that made its first request (as a sign-in does), so it knows the site multiplexes.
  HttpClient signed_in(const testing::LoopbackHttp2Server& server, std::chrono::seconds idle_limit) {
    HttpClientConfig config;
    config.extra_ca_file = authority_.write_ca_file(folder_);
    config.pooled_idle_limit = idle_limit;
    auto made = HttpClient::create(config);
    EXPECT_TRUE(made.has_value());
    auto first = made->send(Request(Method::Get, server.url("/sign-in"))).get();
    EXPECT_TRUE(first.has_value()) << first.error().message;
    return std::move(*made);
  }

  // A page's requests sent at once, as the dashboard sends its week, feed and messages.
  static void send_at_once(const HttpClient& client, const testing::LoopbackHttp2Server& server) {
    std::vector<std::future<Result<Response>>> replies;
    // Nothing is awaited in this loop: a get() here would send the requests one after another, and
    // the connection count would then say nothing about sharing.
    for (const char* path : {"/week", "/feed", "/messages"}) replies.push_back(client.send(Request(Method::Get, server.url(path))));
    for (auto& reply : replies) {
      auto response = reply.get();
      ASSERT_TRUE(response.has_value()) << response.error().message;
      EXPECT_EQ(response->status, 200);
      EXPECT_EQ(response->body, "{}");
    }
  }

  std::filesystem::path folder_;
  testing::TestCertificateAuthority authority_;
  // The keys are the request paths without their leading slash; a path added to the tests needs
  // its entry here.
  const std::map<std::string, std::string> files_ = {{"week", "{}"}, {"feed", "{}"}, {"messages", "{}"}, {"sign-in", "{}"}};
};

TEST_F(MultiplexTest, APagesParallelRequestsShareOneConnection) {
  // On the sign-in's connection; after it was given up, on one new connection that they wait
  // for together.
  struct Case {
    std::chrono::seconds idle_limit;
    std::chrono::milliseconds pause;
    std::size_t connections;
  };
  // Without a pause the sign-in's connection is still warm, so the count stays 1. With a 1 s limit
  // a pause of 2200 ms leaves it too old even when idle time is counted in whole seconds, so one
  // new connection makes 2.
  for (const Case& c : {Case{kPooledIdleLimit, 0ms, 1}, Case{1s, 2200ms, 2}}) {
    testing::LoopbackHttp2Server server(authority_.issue({"localhost"}, {"127.0.0.1"}), files_);
    ASSERT_TRUE(server.ready()) << server.error_text();
    auto http = signed_in(server, c.idle_limit);
    std::this_thread::sleep_for(c.pause);
    send_at_once(http, server);
    EXPECT_EQ(server.connections(), c.connections) << c.pause.count();
  }
}

TEST_F(MultiplexTest, APrewarmOpensTheConnectionThatTheNextPageUsesAndSendsNoRequest) {
  testing::LoopbackHttp2Server server(authority_.issue({"localhost"}, {"127.0.0.1"}), files_);
  ASSERT_TRUE(server.ready()) << server.error_text();
  auto http = signed_in(server, 1s);
  std::this_thread::sleep_for(2200ms);  // the connection is given up
  const auto site = *url::Url::parse(server.url("/"));
  http.prewarm(site);
  http.prewarm(site);  // one is being opened: no second
  // A prewarm returns at once and reports nothing, so the server's count is polled, for at least
  // ten seconds (1000 times 10 ms) before giving up.
  for (int i = 0; i < 1000 && server.connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.connections(), 2u);
  EXPECT_EQ(server.requests(), 1u);
  send_at_once(http, server);
  EXPECT_EQ(server.connections(), 2u);
  // One sign-in and three page requests make 4; neither prewarm added one.
  EXPECT_EQ(server.requests(), 4u);
}

}  // namespace
}  // namespace fellgrove::http
