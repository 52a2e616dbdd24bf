#pragma once
// The program's one HTTP client (held by the managed state `journalHttpState`): libcurl with
// OpenSSL, HTTP/1.1, TLS 1.2 or newer with verification always on, trusting the system's root
// certificates plus an optional extra CA file from configuration, proxies from the environment
// (http_proxy, https_proxy, no_proxy as libcurl reads them), and a total time limit per request
// (30 seconds by default) that covers redirects and the reading of the body.
//
// One background thread drives every transfer through one curl multi handle, so connections
// are reused across requests and no caller's thread ever waits on the network: `start` queues a
// request and returns at once, and its completion runs on the client's thread when the response
// (head and body) is in. `async_send` wraps that for asio: the completion is posted to the
// handler's executor, so a command task `co_await`s a request without blocking its worker.
//
// Redirects are never followed by libcurl itself. By request, the client follows none, follows
// only those that stay on the first request's origin (partner calls), or asks a caller's check
// before every hop (image downloads). A successful (2xx) body may be bounded: a declared
// Content-Length above the bound ends the transfer before the body is read, and so does a body
// that grows past it. Any other body is always bounded: its first `kKeptErrorBodyBytes` are
// kept and the transfer ends there. A declared length is never allocated ahead of its bytes.
//
// `HttpClient` is a cheap handle: copies share the thread, the multi handle and its
// connections, and all members may be called from any thread at once. The last copy to go stops
// the thread; requests still running then complete with an error.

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

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>

#include "services/api_layer/http/http_request.hpp"
#include "services/api_layer/url/url.hpp"
#include "support/core_error.hpp"

namespace fellgrove::http {

struct HttpClientConfig {
  std::chrono::milliseconds total_timeout{30'000};
  std::optional<std::filesystem::path> extra_ca_file;  // PEM; added to the system's roots
};

// How redirects (301, 302, 303, 307, 308 with a Location) are treated.
struct RedirectPolicy {
  enum class Mode { None, SameOrigin, Checked };
  Mode mode = Mode::None;
  // For Checked: runs on the client's thread before each hop with the hop's target; an error
  // ends the request with that error. It must be quick and must not block.
  std::function<Status(const url::Url& next)> check;

  static RedirectPolicy none() { return {}; }
  static RedirectPolicy same_origin() { return {Mode::SameOrigin, {}}; }
  static RedirectPolicy checked(std::function<Status(const url::Url& next)> check) {
    return {Mode::Checked, std::move(check)};
  }
};

inline constexpr int kMaxRedirects = 20;
// What is kept of the body of a reply that is not 2xx (1 MiB); the rest is never read.
inline constexpr std::size_t kKeptErrorBodyBytes = 1'048'576;

struct SendOptions {
  RedirectPolicy redirects;
  std::optional<std::size_t> success_body_limit;  // bytes, for 2xx replies only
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

  // Fails (Internal) when libcurl cannot be set up or the extra CA file cannot be read.
  static Result<HttpClient> create(HttpClientConfig config = {});

  // Queues the request. `done` runs exactly once on the client's thread: with the response
  // (any status), or with an error when the request could not be sent or no response head
  // arrived (its assembly error, the transport's text, the time limit, a refused hop).
  void start(Request request, SendOptions options, Completion done) const;

  // The same, completing a future.
  std::future<Result<Response>> send(Request request, SendOptions options = {}) const;

  // The same as an asio asynchronous operation with signature void(Result<Response>); the
  // completion is posted to the handler's associated executor.
  template <class CompletionToken>
  auto async_send(Request request, SendOptions options, CompletionToken&& token) const {
    return asio::async_initiate<CompletionToken, void(Result<Response>)>(
        [client = *this](auto handler, Request request, SendOptions options) {
          client.start(std::move(request), std::move(options),
                [handler = std::move(handler)](Result<Response> result) mutable {
                  auto executor = asio::get_associated_executor(handler);
                  asio::post(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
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
