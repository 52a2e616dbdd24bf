#pragma once
// The program's one HTTP client (held by the managed `PartnerSiteState`): libcurl with
// OpenSSL, HTTP/1.1, or HTTP/2 where a site offers it in the TLS handshake (the parallel requests
// of a page then share one connection), TLS 1.2 or newer with verification always on, trusting
// the system's root certificates plus an optional extra CA file from configuration (read once,
// when the client is made, and shared with TLS sessions by all its connections), proxies from the environment
// (http_proxy, https_proxy, no_proxy as libcurl reads them), and a total time limit per request
// (30 seconds by default) that covers redirects and the reading of the body.
//
// One curl multi handle drives every transfer of a client, so connections are reused across
// requests and no caller waits on the network. The client is built either on an executor (the
// command runtime's workers): its transfers then advance on the threads that run that executor,
// and a command task that `co_await`s `async_send` there resumes without a hand-off to another
// thread; or on a thread of its own (tools and tests that block on `send`).
//
// Redirects are never followed by libcurl itself. By request, the client follows none, follows
// only those that stay on the first request's origin (partner calls), or asks a caller's check
// before every hop (image downloads). A successful (2xx) body may be bounded: a declared
// Content-Length above the bound ends the transfer before the body is read, and so does a body
// that grows past it. Any other body is always bounded: its first `kKeptErrorBodyBytes` are
// kept and the transfer ends there. A declared length is never allocated ahead of its bytes.
//
// A request goes out at most once per hop: when a reused connection dies before an answer, curl
// would send it again on another connection, although the first may have reached the server;
// the hop fails with `kConnectionLostText` instead, and the caller decides about repeating it.
// A caller that repeats a request may ask for a fresh connection (`ConnectionUse::Fresh`), so
// that another stale pooled connection cannot lose it too. A pooled connection is kept while
// it idles less than its site's `Keep-Alive: timeout=` less a margin, or, from a site that
// names none, `HttpClientConfig::pooled_idle_limit`; older, it is closed rather than reused,
// since a server closes idle connections and one closed just as a request goes out costs that
// request.
//
// `HttpClient` is a cheap handle: copies share the multi handle and its connections, and all
// members may be called from any thread at once. The last copy to go ends the requests still
// running with an error (and stops the client's own thread). When the executor's context shuts
// down first, running requests are dropped without completing, as asio drops any pending
// operation; a client must not be destroyed while that context is being destroyed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/defer.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/prefer.hpp>

#include "services/api_layer/http/http_request.hpp"
#include "support/url/url.hpp"
#include "support/core_error.hpp"

namespace fellgrove::http {

// Common keep-alive idle limits of servers are 5 s (Apache httpd's and Node's defaults, the
// partner site's) or longer (nginx 75 s). A connection that idled 4 s is given up a second
// before the shortest of them, which leaves room for the two ends' timing and the request's way.
inline constexpr std::chrono::seconds kPooledIdleLimit{4};

struct HttpClientConfig {
  std::chrono::milliseconds total_timeout{30'000};
  std::optional<std::filesystem::path> extra_ca_file;  // PEM; added to the system's roots
  // A pooled connection idle this long or longer is not reused (whole seconds, at least 1),
  // unless its site's replies say how long it keeps them.
  std::chrono::seconds pooled_idle_limit = kPooledIdleLimit;
};

// How redirects (301, 302, 303, 307, 308 with a Location) are treated.
struct RedirectPolicy {
  enum class Mode { None, SameOrigin, Checked };
  Mode mode = Mode::None;
  // For Checked: runs where the client drives its transfers, before each hop with the hop's target; an error
  // ends the request with that error. It must be quick and must not block.
  std::function<Status(const url::Url& next)> check;

  static RedirectPolicy none() { return {}; }
  static RedirectPolicy same_origin() { return {Mode::SameOrigin, {}}; }
  static RedirectPolicy checked(std::function<Status(const url::Url& next)> check) {
    return {Mode::Checked, std::move(check)};
  }
};

inline constexpr int kMaxRedirects = 20;
// The failure of a request whose connection closed after it was sent and before any answer.
inline constexpr std::string_view kConnectionLostText = "the connection closed before a response arrived";
// What is kept of the body of a reply that is not 2xx (1 MiB); the rest is never read.
inline constexpr std::size_t kKeptErrorBodyBytes = 1'048'576;
// The size of curl's receive buffer for each transfer: a large reply arrives in few pieces.
inline constexpr long kReceiveBufferBytes = 256L * 1024L;

// Pooled: any connection of the pool to the origin, or a new one. Fresh: a new connection for
// every hop of the request (kept in the pool afterwards), for a request that is sent again.
enum class ConnectionUse { Pooled, Fresh };

struct SendOptions {
  RedirectPolicy redirects;
  std::optional<std::size_t> success_body_limit;  // bytes, for 2xx replies only
  ConnectionUse connection = ConnectionUse::Pooled;
};

struct Response {
  std::uint16_t status = 0;
  std::vector<Header> headers;  // of the final response, in arrival order
  std::string body;
  url::Url url;                 // where the final response came from
  // The head arrived but the body did not come whole (connection lost, time limit): the text.
  std::optional<std::string> body_error;
  // A 2xx body was above the bound (declared or read); `body` is then empty.
  bool body_limit_exceeded = false;
  // A body that is not 2xx went on past `kKeptErrorBodyBytes`; `body` holds its beginning.
  bool body_truncated = false;

  std::optional<std::string_view> header(std::string_view name) const;  // first, case ignored
  std::optional<std::uint64_t> content_length() const;
};

class HttpClient {
 public:
  using Completion = std::move_only_function<void(Result<Response>)>;

  // Fails (Internal) when libcurl cannot be set up or the extra CA file cannot be read. The
  // first form drives its transfers on a thread of its own, the second on `executor`.
  static Result<HttpClient> create(HttpClientConfig config = {});
  static Result<HttpClient> create(HttpClientConfig config, asio::any_io_executor executor);

  // Starts the request without waiting on the network. `done` runs exactly once where the client
  // drives its transfers, possibly before `start` returns: with the response (any status), or with an
  // error when the request could not be sent or no response head arrived (its assembly error,
  // the transport's text, `kConnectionLostText`, the time limit, a refused hop).
  void start(Request request, SendOptions options, Completion done) const;

  // Opens one connection to the origin of `url` (its TCP and TLS set-up; no request is sent on
  // it) when none of the pool's there is warm (in use, or idle within its limit), so that the
  // next request finds one ready. Only for a site whose connections multiplex (HTTP/2): curl
  // keeps no HTTP/1.1 connection that carried no request. Returns at once; a failure is dropped.
  void prewarm(const url::Url& url) const;

  // The same, completing a future.
  std::future<Result<Response>> send(Request request, SendOptions options = {}) const;

  // The same as an asio asynchronous operation with signature void(Result<Response>). The
  // handler's executor keeps outstanding work until the completion, which is deferred to it: on
  // the executor that drives the client, the caller resumes on the thread that finished the
  // transfer, right after the client's own work there.
  template <class CompletionToken>
  auto async_send(Request request, SendOptions options, CompletionToken&& token) const {
    return asio::async_initiate<CompletionToken, void(Result<Response>)>(
        [client = *this](auto handler, Request request, SendOptions options) {
          auto work = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
          client.start(std::move(request), std::move(options),
                [handler = std::move(handler), work = std::move(work)](Result<Response> result) mutable {
                  asio::defer(work, [handler = std::move(handler), result = std::move(result)]() mutable {
                    std::move(handler)(std::move(result));
                  });
                });
        },
        token, std::move(request), std::move(options));
  }

  std::chrono::milliseconds total_timeout() const;

 private:
  struct Engine;
  struct Owner;
  explicit HttpClient(std::shared_ptr<Owner> owner) : owner_(std::move(owner)) {}
  std::shared_ptr<Owner> owner_;
};

}  // namespace fellgrove::http
