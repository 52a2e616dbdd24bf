#include "services/api_layer/http/http_client.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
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
  HttpClient signed_in(std::chrono::seconds idle_limit) {
    HttpClientConfig config;
    config.extra_ca_file = authority_.write_ca_file(folder_);
    config.pooled_idle_limit = idle_limit;
    auto made = HttpClient::create(config);
    EXPECT_TRUE(made.has_value());
    auto first = made->send(Request(Method::Get, server_.url("/sign-in"))).get();
    EXPECT_TRUE(first.has_value()) << first.error().message;
    return std::move(*made);
  }

  // A page's requests sent at once, as the dashboard sends its week, feed and messages.
  static void send_at_once(const HttpClient& client, const testing::LoopbackHttp2Server& server) {
    std::vector<std::future<Result<Response>>> replies;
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
  testing::LoopbackHttp2Server server_{authority_.issue({"localhost"}, {"127.0.0.1"}),
                                       {{"week", "{}"}, {"feed", "{}"}, {"messages", "{}"}, {"sign-in", "{}"}}};
};

TEST_F(MultiplexTest, APagesParallelRequestsShareTheSignInsConnection) {
  ASSERT_TRUE(server_.ready()) << server_.error_text();
  auto http = signed_in(kPooledIdleLimit);
  send_at_once(http, server_);
  EXPECT_EQ(server_.connections(), 1u);
}

TEST_F(MultiplexTest, AfterTheIdleLimitParallelRequestsWaitForOneNewConnection) {
  ASSERT_TRUE(server_.ready()) << server_.error_text();
  auto http = signed_in(1s);
  std::this_thread::sleep_for(2200ms);  // the connection is given up
  send_at_once(http, server_);
  EXPECT_EQ(server_.connections(), 2u);
}

TEST_F(MultiplexTest, APrewarmOpensTheConnectionThatTheNextPageUsesAndSendsNoRequest) {
  ASSERT_TRUE(server_.ready()) << server_.error_text();
  auto http = signed_in(1s);
  std::this_thread::sleep_for(2200ms);  // the connection is given up
  const auto site = *url::Url::parse(server_.url("/"));
  http.prewarm(site);
  http.prewarm(site);  // one is being opened: no second
  for (int i = 0; i < 1000 && server_.connections() < 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server_.connections(), 2u);
  EXPECT_EQ(server_.requests(), 1u);
  send_at_once(http, server_);
  EXPECT_EQ(server_.connections(), 2u);
  EXPECT_EQ(server_.requests(), 4u);
}

}  // namespace
}  // namespace fellgrove::http
