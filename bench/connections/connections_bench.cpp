// New TLS connections through the HTTP client against a loopback TLS server, beside bare
// OpenSSL handshakes to the same server in the same run. The client drives every transfer on
// one thread; the figure of interest is that thread's processor time per new connection
// ("driver_cpu_ms") against the bare handshake's ("handshake_cpu_ms"): what the client spends
// beyond the handshake's own cryptography. The last case times a request on a warm connection
// sent while other connections are being opened, against the same request alone: a driver
// busy with another connection's set-up would hold it.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "services/api_layer/http/http_client.hpp"
#include "support/loopback_http_server.hpp"
#include "support/test_certificates.hpp"

namespace {

using namespace fellgrove;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBody = R"({"ok":true})";

struct Site {
  testing::TestCertificateAuthority authority;
  std::filesystem::path ca_file;
  std::optional<testing::LoopbackHttpServer> server;

  Site() {
    auto folder = std::filesystem::temp_directory_path() / ("bench-connections-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ca_file = authority.write_ca_file(folder);
    server.emplace(
        [](const testing::RecordedRequest&) {
          testing::ScriptedResponse response;
          response.body = std::string(kBody);
          return response;
        },
        authority.issue({"localhost"}, {"127.0.0.1"}));
  }
  ~Site() { std::filesystem::remove_all(ca_file.parent_path()); }
};

Site& site() {
  static Site instance;
  return instance;
}

double thread_cpu_ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A client driven by a thread of the bench's own, whose processor time it can read.
struct DrivenClient {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
  std::optional<http::HttpClient> client;
  clockid_t clock{};

  DrivenClient() {
    http::HttpClientConfig config;
    config.extra_ca_file = site().ca_file;
    client = *http::HttpClient::create(config, io.get_executor());
    thread = std::thread([this] { io.run(); });
    pthread_getcpuclockid(thread.native_handle(), &clock);
  }
  ~DrivenClient() {
    client.reset();
    work.reset();
    thread.join();
  }
  bool get(http::ConnectionUse use) const {
    http::SendOptions options;
    options.connection = use;
    auto response = client->send(http::Request(http::Method::Get, site().server->url("/")), options).get();
    return response && response->status == 200;
  }
};

void BM_NewTlsConnectionThroughTheClient(benchmark::State& state) {
  DrivenClient driven;
  if (!driven.get(http::ConnectionUse::Pooled)) state.SkipWithError("request failed");
  double cpu_before = thread_cpu_ms(driven.clock);
  for (auto _ : state) {
    if (!driven.get(http::ConnectionUse::Fresh)) state.SkipWithError("request failed");
  }
  double per_connection = (thread_cpu_ms(driven.clock) - cpu_before) / static_cast<double>(state.iterations());
  state.counters["driver_cpu_ms"] = per_connection;
}
BENCHMARK(BM_NewTlsConnectionThroughTheClient)->Iterations(40)->Repetitions(3)->UseRealTime();

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

CURLcode add_test_ca(CURL*, void* context, void*) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
  X509_STORE_load_file(store, site().ca_file.c_str());
  return CURLE_OK;
}

// For comparison: libcurl setting up each connection's store itself from the system's bundle
// and folder, with the test CA added through the context callback (as the client did before it
// kept one store).
void BM_NewTlsConnectionWithCurlsOwnStore(benchmark::State& state) {
  CURL* easy = curl_easy_init();
  const std::string url = site().server->url("/");
  const double cpu_before = thread_cpu_ms(CLOCK_THREAD_CPUTIME_ID);
  for (auto _ : state) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_test_ca);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
  }
  state.counters["driver_cpu_ms"] =
      (thread_cpu_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_before) / static_cast<double>(state.iterations());
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_NewTlsConnectionWithCurlsOwnStore)->Iterations(40)->Repetitions(3)->UseRealTime();

// The same handshake and request with one OpenSSL context that trusts only the test CA.
void BM_BareTlsHandshake(benchmark::State& state) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_file(context, site().ca_file.c_str());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  const std::uint16_t port = site().server->port();
  const double cpu_before = thread_cpu_ms(CLOCK_THREAD_CPUTIME_ID);
  for (auto _ : state) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    SSL* ssl = SSL_new(context);
    SSL_set_tlsext_host_name(ssl, "localhost");
    SSL_set1_host(ssl, "localhost");
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && SSL_set_fd(ssl, fd) == 1 &&
              SSL_connect(ssl) == 1;
    const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ok = ok && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0;
    // The server keeps the connection: the reply ends with its body.
    std::string reply;
    char buffer[4096];
    while (ok && !reply.ends_with(kBody)) {
      int got = SSL_read(ssl, buffer, sizeof buffer);
      ok = got > 0;
      if (ok) reply.append(buffer, static_cast<std::size_t>(got));
    }
    if (!ok) state.SkipWithError("handshake failed");
    SSL_free(ssl);
    ::close(fd);
    ERR_clear_error();
  }
  state.counters["handshake_cpu_ms"] =
      (thread_cpu_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_before) / static_cast<double>(state.iterations());
  SSL_CTX_free(context);
}
BENCHMARK(BM_BareTlsHandshake)->Iterations(40)->Repetitions(3)->UseRealTime();

// A request on the warm connection, alone (argument 0) or sent right after `n` requests that
// each open a new connection; the time is the warm request's own.
void BM_WarmRequestBesideNewConnections(benchmark::State& state) {
  DrivenClient driven;
  const auto opening = static_cast<int>(state.range(0));
  if (!driven.get(http::ConnectionUse::Pooled)) state.SkipWithError("request failed");
  for (auto _ : state) {
    std::vector<std::future<Result<http::Response>>> fresh;
    http::SendOptions options;
    options.connection = http::ConnectionUse::Fresh;
    for (int i = 0; i < opening; ++i) {
      fresh.push_back(driven.client->send(http::Request(http::Method::Get, site().server->url("/")), options));
    }
    auto started = Clock::now();
    auto warm = driven.client->send(http::Request(http::Method::Get, site().server->url("/")));
    if (!warm.get()) state.SkipWithError("request failed");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    for (auto& reply : fresh) reply.get();
  }
}
BENCHMARK(BM_WarmRequestBesideNewConnections)->Arg(0)->Arg(4)->Iterations(20)->Repetitions(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
