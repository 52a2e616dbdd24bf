// The client driven on a caller's executor (as on the command runtime's workers): coroutines
// there await their transfers, and the client's life ends cleanly however the executor ends.

#include "services/api_layer/http/http_client.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"

namespace fellgrove::http {
namespace {

using testing::LoopbackHttpServer;
using testing::RecordedRequest;
using testing::ScriptedResponse;
using namespace std::chrono_literals;

// Where a server handler waits until the test opens it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait_for_arrivals(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return arrived_ >= count; });
  }
  int arrivals() {
    std::lock_guard lock(mutex_);
    return arrived_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

// Answers with the target (status 500 under "/fail"); holds a request under "/held" at the gate
// until it opens, at the latest when the server goes. Under "/close" it closes the connection
// after the answer, saying so; under "/quiet-close" without a word.
struct GatedServer {
  GatedServer()
      : server([this](const RecordedRequest& request) {
          if (request.target.starts_with("/held")) gate.pass();
          ScriptedResponse response;
          response.status = request.target.starts_with("/fail") ? 500 : 200;
          response.body = request.target;
          response.close_after_response = request.target.starts_with("/close");
          if (request.target.starts_with("/quiet-close")) response.close_after_bytes = std::size_t{1} << 30;
          return response;
        }) {}
  ~GatedServer() { gate.open(); }
  std::string url(std::string_view path) const { return server.url(path); }

  Gate gate;
  LoopbackHttpServer server;
};

HttpClient client_on(const asio::any_io_executor& executor, std::chrono::milliseconds timeout = 30s) {
  auto client = HttpClient::create({timeout, std::nullopt}, executor);
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

// The status and body of one GET, or the error text. `keep` lives as long as the call.
asio::awaitable<std::string> fetch(HttpClient client, std::string url,
                                    [[maybe_unused]] std::shared_ptr<void> keep = nullptr) {
  auto response = co_await client.async_send(Request(Method::Get, std::move(url)), SendOptions{}, asio::use_awaitable);
  if (!response) co_return "error: " + response.error().message;
  co_return std::to_string(response->status) + " " + response->body;
}

asio::awaitable<int> fetch_in_turn(HttpClient client, const GatedServer& server, int task) {
  int right = 0;
  for (int step = 0; step < 4; ++step) {
    const std::string target = (step == 2 ? "/fail/" : "/ok/") + std::to_string(task) + "/" + std::to_string(step);
    const std::string expected = (step == 2 ? "500 " : "200 ") + target;
    if (co_await fetch(client, server.url(target)) == expected) ++right;
  }
  co_return right;
}

TEST(HttpClientOnExecutor, ManyConcurrentCallsFromCoroutinesAllComplete) {
  GatedServer server;
  asio::thread_pool pool(2);
  auto client = client_on(pool.get_executor());
  std::vector<std::future<int>> tasks;
  for (int task = 0; task < 48; ++task) {
    tasks.push_back(asio::co_spawn(pool, fetch_in_turn(client, server, task), asio::use_future));
  }
  for (auto& task : tasks) EXPECT_EQ(task.get(), 4);
  EXPECT_EQ(server.server.requests().size(), 48u * 4u);
}

// Sockets are numbered again as connections close and open: each new one is watched afresh.
// A request that goes out on a connection the server has just closed without a word fails as
// lost (it is never sent twice by the client itself); sent again, it gets its answer.
TEST(HttpClientOnExecutor, ConnectionsClosedByEitherSideAreReplaced) {
  GatedServer server;
  asio::thread_pool pool(2);
  auto client = client_on(pool.get_executor());
  const std::string lost = "error: " + std::string(kConnectionLostText);
  for (int i = 0; i < 30; ++i) {
    const std::string target = std::string(i % 3 == 0 ? "/close/" : i % 3 == 1 ? "/quiet-close/" : "/ok/") +
                               std::to_string(i);
    auto get = [&] { return asio::co_spawn(pool, fetch(client, server.url(target)), asio::use_future).get(); };
    std::string answer = get();
    if (answer == lost && i % 3 == 2) answer = get();
    EXPECT_EQ(answer, "200 " + target);
  }
  EXPECT_GE(server.server.connections_accepted(), 20u);
}

TEST(HttpClientOnExecutor, ASlowServerHoldsOnlyItsOwnCall) {
  GatedServer server;
  asio::thread_pool pool(2);
  auto client = client_on(pool.get_executor());
  auto slow = asio::co_spawn(pool, fetch(client, server.url("/held")), asio::use_future);
  server.gate.wait_for_arrivals(1);
  for (int i = 0; i < 5; ++i) {
    const std::string target = "/quick/" + std::to_string(i);
    EXPECT_EQ(asio::co_spawn(pool, fetch(client, server.url(target)), asio::use_future).get(), "200 " + target);
  }
  EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
  server.gate.open();
  EXPECT_EQ(slow.get(), "200 /held");
}

TEST(HttpClientOnExecutor, TheTimeLimitEndsACallWhoseServerNeverAnswers) {
  GatedServer server;
  asio::thread_pool pool(2);
  auto client = client_on(pool.get_executor(), 500ms);
  const std::string result = asio::co_spawn(pool, fetch(client, server.url("/held")), asio::use_future).get();
  EXPECT_TRUE(result.starts_with("error: ")) << result;
  EXPECT_NE(result.find("timed out"), std::string::npos) << result;
  EXPECT_EQ(asio::co_spawn(pool, fetch(client, server.url("/after")), asio::use_future).get(), "200 /after");
}

TEST(HttpClientOnExecutor, DroppingTheLastCopyEndsRunningCallsWithAnError) {
  GatedServer server;
  asio::thread_pool pool(2);
  std::optional<HttpClient> client = client_on(pool.get_executor());
  std::promise<Result<Response>> ended;
  client->start(Request(Method::Get, server.url("/held")), {},
                [&ended](Result<Response> result) { ended.set_value(std::move(result)); });
  server.gate.wait_for_arrivals(1);
  client.reset();
  auto result = ended.get_future().get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "HTTP client is shut down");
}

// A command task waiting on the network holds the only copy of the client, as the program's
// tasks do; the runtime stops and goes before the answer. Everything is let go: the task's frame,
// the client, curl's handles (the sanitizer build reports any leak at exit).
TEST(HttpClientOnExecutor, AStoppedRuntimeDropsWaitingCallsAndLetsGoOfEverything) {
  GatedServer server;
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> frame = alive;
  std::atomic<bool> resumed = false;
  {
    asio::thread_pool pool(2);
    asio::co_spawn(pool, fetch(client_on(pool.get_executor()), server.url("/held"), std::move(alive)),
                   [&resumed](std::exception_ptr, std::string) { resumed = true; });
    server.gate.wait_for_arrivals(1);
    pool.stop();
    pool.join();
  }
  EXPECT_TRUE(frame.expired());
  EXPECT_FALSE(resumed);

  // The same for an event loop that is simply not run again.
  auto again = std::make_shared<int>(0);
  std::weak_ptr<int> second_frame = again;
  {
    asio::io_context io;
    asio::co_spawn(io, fetch(client_on(io.get_executor()), server.url("/held-too"), std::move(again)), asio::detached);
    while (server.gate.arrivals() < 2) io.run_for(20ms);
  }
  EXPECT_TRUE(second_frame.expired());
}

}  // namespace
}  // namespace fellgrove::http
