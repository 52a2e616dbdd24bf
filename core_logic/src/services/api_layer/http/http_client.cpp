#include "services/api_layer/http/http_client.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "services/api_layer/http/curl_multi_driver.hpp"
#include "services/api_layer/http/http_fields.hpp"
#include "services/api_layer/http/origin_habits.hpp"
#include "services/api_layer/http/trust_store.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"

namespace fellgrove::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// curl_global_init once per process, before the first client.
bool init_curl_once() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

struct ShareFree {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
using SharePtr = std::unique_ptr<CURLSH, ShareFree>;

// TLS sessions are kept for all of a client's connections (curl keeps them per easy handle
// otherwise), so a new connection to a site resumes the last one's session.
SharePtr make_session_share() {
  SharePtr share(curl_share_init());
  if (share && curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
    share.reset();
  }
  return share;
}

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// curl reuses a pooled connection while its idle time in whole seconds is not more than
// CURLOPT_MAXAGE_CONN: a limit of N seconds is N - 1 there.
long curl_max_age(std::chrono::seconds idle_limit) {
  return static_cast<long>(std::max<std::chrono::seconds::rep>(idle_limit.count(), 1) - 1);
}

}  // namespace

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> Response::content_length() const {
  auto value = header("Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

// One request through all its hops.
struct Transfer {
  Request request;
  SendOptions options;
  HttpClient::Completion done;
  SteadyClock::time_point deadline;
  std::optional<url::Url> first_url;
  int hops = 0;
  // Opens a connection for later requests and sends nothing: its transfer ends before the send.
  bool warm_only = false;
  std::string origin;        // of the hop under way
  bool hop_counted = false;  // the hop is counted as running to `origin`

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  char error_buffer[CURL_ERROR_SIZE] = {};
  Response response;
  bool head_complete = false;
  bool limit_exceeded = false;
  bool error_body_cut = false;
  // How often curl went to send this hop's request, and whether it was stopped from sending again.
  int sends = 0;
  bool resend_refused = false;

  Transfer(Request r, SendOptions o, HttpClient::Completion d)
      : request(std::move(r)), options(std::move(o)), done(std::move(d)) {}

  void free_header_list() {
    // The list holds copies of header texts, authorization values among them.
    for (curl_slist* item = header_list; item != nullptr; item = item->next) {
      if (item->data != nullptr) OPENSSL_cleanse(item->data, std::strlen(item->data));
    }
    curl_slist_free_all(header_list);
    header_list = nullptr;
  }

  bool is_success_status() const { return response.status >= 200 && response.status <= 299; }
};

struct HttpClient::Engine final : CurlMultiDriver {
  HttpClientConfig config;
  TrustStore trust;
  SharePtr sessions;
  bool stopping = false;                 // strand only, as everything below
  std::unordered_set<Transfer*> active;
  std::vector<CURL*> idle_handles;
  OriginHabits origins;

  Engine(HttpClientConfig c, TrustStore t, const asio::any_io_executor& executor)
      : CurlMultiDriver(executor), config(std::move(c)), trust(std::move(t)), sessions(make_session_share()),
        origins(config.pooled_idle_limit) {}

  ~Engine() override {
    release_idle_handles();
    close();  // the pooled connections go before the sessions they came from
  }

  static std::shared_ptr<Engine> make(HttpClientConfig config, TrustStore trust,
                                      const asio::any_io_executor& executor) {
    auto engine = std::make_shared<Engine>(std::move(config), std::move(trust), executor);
    if (!engine->valid() || !engine->sessions) return nullptr;
    engine->enlist();
    return engine;
  }

  void enqueue(std::unique_ptr<Transfer> transfer) {
    if (abandoned()) {
      shut_down(std::move(transfer));
      return;
    }
    auto self = std::static_pointer_cast<Engine>(shared_from_this());
    asio::dispatch(strand(), [self, transfer = std::move(transfer)]() mutable { self->begin(std::move(transfer)); });
  }

  static void shut_down(std::unique_ptr<Transfer> transfer) {
    auto done = std::move(transfer->done);
    transfer.reset();
    done(fail(CoreError::internal("HTTP client is shut down")));
  }

  // ---- in the strand ----

  // Whatever is still running ends with an error; then curl is let go.
  void stop() {
    stopping = true;
    for (Transfer* transfer : std::vector<Transfer*>(active.begin(), active.end())) {
      finish(transfer, fail(CoreError::internal("HTTP client is shut down")));
    }
    release_idle_handles();
    close();
  }

  void abandon() override {
    stopping = true;
    std::vector<Completion> dropped;  // destroyed last: a waiting caller may hold the last client copy
    for (Transfer* transfer : std::vector<Transfer*>(active.begin(), active.end())) {
      release_handle(transfer);
      active.erase(transfer);
      dropped.push_back(std::move(transfer->done));
      delete transfer;
    }
    release_idle_handles();
  }

  void release_idle_handles() {
    for (CURL* easy : idle_handles) curl_easy_cleanup(easy);
    idle_handles.clear();
  }

  void transfer_done(CURL* easy, CURLcode code) override {
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    hop_done(transfer, code);
  }

  void begin(std::unique_ptr<Transfer> owned) {
    if (stopping) {
      shut_down(std::move(owned));
      return;
    }
    Transfer* transfer = owned.release();
    active.insert(transfer);
    if (auto problem = transfer->request.assembly_error()) {
      finish(transfer, fail(*problem));
      return;
    }
    for (const auto& header : transfer->request.headers()) {
      if (auto checked = check_header(header.name, header.value); !checked) {
        finish(transfer, fail(checked.error()));
        return;
      }
    }
    transfer->deadline = SteadyClock::now() + config.total_timeout;
    transfer->first_url = *transfer->request.url();
    // curl closes an HTTP/1.1 connection whose transfer stopped before its send, but keeps a
    // multiplexed one: only a site known to speak HTTP/2 gets a connection ahead of its requests.
    const std::string origin = transfer->first_url->origin();
    if (transfer->warm_only && (!origins.multiplexes(origin) || origins.warm(origin, SteadyClock::now()))) {
      finish(transfer, fail(CoreError::internal("no connection to open ahead")));
      return;
    }
    start_hop(transfer);
  }

  CURL* take_handle() {
    if (!idle_handles.empty()) {
      CURL* easy = idle_handles.back();
      idle_handles.pop_back();
      curl_easy_reset(easy);
      return easy;
    }
    return curl_easy_init();
  }

  // The hop is no longer running; `pooled` says what its reply taught when its connection went
  // back to the pool.
  void end_hop(Transfer* transfer, std::optional<OriginHabits::Reply> pooled) {
    if (!std::exchange(transfer->hop_counted, false)) return;
    origins.transfer_ended(transfer->origin, pooled, SteadyClock::now());
  }

  static bool keeps_connection(const Transfer* transfer, CURLcode code) {
    if (code != CURLE_OK || !transfer->head_complete) return false;
    auto connection = transfer->response.header("Connection");
    return !connection || text::ascii_lowercase(*connection).find("close") == std::string::npos;
  }

  void release_handle(Transfer* transfer) {
    if (transfer->easy == nullptr) return;
    remove(transfer->easy);
    idle_handles.push_back(transfer->easy);
    transfer->easy = nullptr;
    transfer->free_header_list();
  }

  void start_hop(Transfer* transfer) {
    const url::Url& target = *transfer->request.url();
    if (target.scheme() != "http" && target.scheme() != "https") {
      finish(transfer, fail(CoreError::internal(fmt::format("unsupported URL scheme '{}'", target.scheme()))));
      return;
    }
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(transfer->deadline - SteadyClock::now());
    if (remaining.count() <= 0) {
      finish(transfer, fail(CoreError::internal(fmt::format(
                           "Operation timed out after {} milliseconds", config.total_timeout.count()))));
      return;
    }
    CURL* easy = take_handle();
    if (easy == nullptr) {
      finish(transfer, fail(CoreError::internal("failed to create a curl handle")));
      return;
    }
    transfer->easy = easy;
    transfer->origin = target.origin();
    transfer->hop_counted = true;
    origins.transfer_started(transfer->origin);
    transfer->response.status = 0;
    transfer->response.headers.clear();
    secure_wipe(transfer->response.body);
    transfer->response.url = target;
    transfer->head_complete = false;
    transfer->limit_exceeded = false;
    transfer->error_body_cut = false;
    transfer->sends = 0;
    transfer->resend_refused = false;
    transfer->response.body_truncated = false;
    transfer->error_buffer[0] = '\0';

    std::string url_text = target.href_without_fragment();
    curl_easy_setopt(easy, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error_buffer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    // HTTP/2 where the site offers it in the TLS handshake: the requests of a page then share one
    // connection. Where a site's connections are known to multiplex, a request waits for one
    // being set up rather than opening its own; elsewhere parallel requests open theirs at once.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    if (origins.multiplexes(transfer->origin)) curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, curl_max_age(origins.idle_limit(transfer->origin)));
    if (transfer->options.connection == ConnectionUse::Fresh || transfer->warm_only) {
      curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    }
    // Peers are verified against the client's one store, so curl reads no certificate file.
    curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Engine::on_ssl_context);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    curl_easy_setopt(easy, CURLOPT_SHARE, sessions.get());
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Engine::on_send);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

    const Request& request = transfer->request;
    bool sends_body = request.has_body() || request.method() == Method::Post;
    if (sends_body) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body().size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body().data());
    } else if (request.method() == Method::Get) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (request.method() != Method::Post && !(request.method() == Method::Get && !sends_body)) {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(method_name(request.method())).c_str());
    }
    // Every header as given; an empty value needs curl's "Name;" form. No "Expect: 100-continue".
    bool expect_set = false;
    for (const auto& header : request.headers()) {
      std::string line = header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      transfer->header_list = curl_slist_append(transfer->header_list, line.c_str());
      secure_wipe(line);
      expect_set = expect_set || iequals(header.name, "Expect");
    }
    if (!expect_set) transfer->header_list = curl_slist_append(transfer->header_list, "Expect:");
    // curl would label a body it sends as form data; a body goes out as the request labels it.
    if (sends_body && !request.has_header("Content-Type")) {
      transfer->header_list = curl_slist_append(transfer->header_list, "Content-Type:");
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->header_list);

    if (add(easy) != CURLM_OK) finish(transfer, fail(CoreError::internal("failed to start the transfer")));
  }

  static std::string error_text(const Transfer* transfer, CURLcode code) {
    if (transfer->resend_refused) return std::string(kConnectionLostText);
    if (transfer->error_buffer[0] != '\0') return transfer->error_buffer;
    return curl_easy_strerror(code);
  }

  void hop_done(Transfer* transfer, CURLcode code) {
    if (transfer->warm_only) {
      // Stopped before the send: a connection that was made waits in the pool.
      bool opened = code == CURLE_ABORTED_BY_CALLBACK;
      end_hop(transfer, opened ? std::optional(OriginHabits::Reply{std::nullopt, origins.multiplexes(transfer->origin)})
                               : std::nullopt);
      finish(transfer, fail(CoreError::internal(error_text(transfer, code))));
      return;
    }
    std::optional<OriginHabits::Reply> pooled;
    if (keeps_connection(transfer, code)) {
      long version = 0;
      curl_easy_getinfo(transfer->easy, CURLINFO_HTTP_VERSION, &version);
      pooled = OriginHabits::Reply{transfer->response.header("Keep-Alive"), version == CURL_HTTP_VERSION_2_0};
    }
    end_hop(transfer, pooled);
    // A cut error body is a whole response: its head is in and what is kept of it too.
    if (code != CURLE_OK && !transfer->error_body_cut) {
      if (transfer->limit_exceeded) {
        secure_wipe(transfer->response.body);
        transfer->response.body_limit_exceeded = true;
        complete_with_response(transfer);
      } else if (transfer->head_complete) {
        transfer->response.body_error = error_text(transfer, code);
        complete_with_response(transfer);
      } else {
        finish(transfer, fail(CoreError::internal(error_text(transfer, code))));
      }
      return;
    }
    auto location = transfer->response.header("Location");
    if (!is_redirect(transfer->response.status) || !location ||
        transfer->options.redirects.mode == RedirectPolicy::Mode::None) {
      complete_with_response(transfer);
      return;
    }
    auto next = url::Url::parse(*location, &*transfer->request.url());
    if (!next) {
      complete_with_response(transfer);  // an unusable Location is not followed
      return;
    }
    if (transfer->options.redirects.mode == RedirectPolicy::Mode::SameOrigin) {
      if (!next->same_origin(*transfer->first_url)) {
        complete_with_response(transfer);
        return;
      }
    } else if (auto allowed = transfer->options.redirects.check(*next); !allowed) {
      finish(transfer, fail(allowed.error()));
      return;
    }
    if (++transfer->hops > kMaxRedirects) {
      finish(transfer, fail(CoreError::internal(fmt::format("too many redirects (more than {})", kMaxRedirects))));
      return;
    }
    std::uint16_t status = transfer->response.status;
    Request& request = transfer->request;
    if (status == 303 || ((status == 301 || status == 302) && request.method() == Method::Post)) {
      request.set_method(Method::Get);
      request.clear_body();
      for (auto name : {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location"}) {
        request.remove_headers(name);
      }
    }
    if (!next->same_origin(*request.url())) request.remove_headers("Authorization");
    request.set_url(std::move(*next));
    release_handle(transfer);
    start_hop(transfer);
  }

  void complete_with_response(Transfer* transfer) {
    Response response = std::move(transfer->response);
    finish(transfer, std::move(response));
  }

  void finish(Transfer* transfer, Result<Response> result) {
    end_hop(transfer, std::nullopt);
    release_handle(transfer);
    active.erase(transfer);
    std::unique_ptr<Transfer> owned(transfer);
    auto done = std::move(owned->done);
    owned.reset();
    done(std::move(result));
  }

  // curl sends a request again by itself when a reused connection dies before any answer; the
  // first send may have reached the server, so a second one is refused and the hop fails. The
  // callers decide about repeating a request.
  static int on_send(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->warm_only) return CURL_PREREQFUNC_ABORT;
    if (++transfer->sends == 1) return CURL_PREREQFUNC_OK;
    transfer->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    std::size_t total = size * count;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new response head (after a 100 Continue, say): start over.
      transfer->response.headers.clear();
      auto space = line.find(' ');
      unsigned status = 0;
      if (space != std::string_view::npos) {
        std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
      }
      transfer->response.status = static_cast<std::uint16_t>(status);
      return total;
    }
    if (line.empty()) {
      if (transfer->response.status >= 200) {
        transfer->head_complete = true;
        auto limit = transfer->options.success_body_limit;
        auto declared = transfer->response.content_length();
        if (limit && transfer->is_success_status() && declared && *declared > *limit) {
          transfer->limit_exceeded = true;
          return 0;  // ends the transfer before any of the body is read
        }
      }
      return total;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return total;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    transfer->response.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
    return total;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t total = size * count;
    std::string& body = transfer->response.body;
    if (!transfer->is_success_status()) {
      if (body.size() + total <= kKeptErrorBodyBytes) {
        body.append(data, total);
        return total;
      }
      body.append(data, kKeptErrorBodyBytes - body.size());
      transfer->response.body_truncated = true;
      transfer->error_body_cut = true;
      return 0;  // ends the transfer: the rest is never read
    }
    auto limit = transfer->options.success_body_limit;
    if (limit && body.size() + total > *limit) {
      transfer->limit_exceeded = true;
      return 0;
    }
    body.append(data, total);
    return total;
  }

  static CURLcode on_ssl_context(CURL*, void* ssl_ctx, void* user) {
    static_cast<Engine*>(user)->trust.install(static_cast<SSL_CTX*>(ssl_ctx));
    return CURLE_OK;
  }
};

// The thread of a client built without an executor: an event loop kept running until the last
// copy of the client goes.
struct OwnLoop {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::thread thread;
};

struct HttpClient::Owner {
  std::shared_ptr<Engine> engine;
  std::shared_ptr<OwnLoop> own_loop;

  ~Owner() {
    if (!engine->abandoned()) {
      auto strand = engine->strand();
      asio::post(strand, [engine = std::move(engine)] { engine->stop(); });
    }
    engine.reset();
    if (!own_loop) return;
    own_loop->work.reset();
    // A completion that drops the last handle runs on the loop thread itself.
    if (own_loop->thread.get_id() == std::this_thread::get_id()) {
      own_loop->thread.detach();
    } else {
      own_loop->thread.join();
    }
  }
};

Result<HttpClient> HttpClient::create(HttpClientConfig config, asio::any_io_executor executor) {
  if (!init_curl_once()) return fail(CoreError::internal("Failed to initialise libcurl"));
  auto trust = TrustStore::load(config.extra_ca_file);
  if (!trust) return fail(trust.error());
  auto engine = Engine::make(std::move(config), std::move(*trust), executor);
  if (!engine) return fail(CoreError::internal("Failed to create the HTTP client"));
  auto owner = std::make_shared<Owner>();
  owner->engine = std::move(engine);
  return HttpClient(std::move(owner));
}

Result<HttpClient> HttpClient::create(HttpClientConfig config) {
  auto loop = std::make_shared<OwnLoop>();
  auto client = create(std::move(config), loop->io.get_executor());
  if (!client) return client;
  // The thread keeps the loop: after a detach it ends it itself.
  loop->thread = std::thread([loop] { loop->io.run(); });
  client->owner_->own_loop = std::move(loop);
  return client;
}

void HttpClient::start(Request request, SendOptions options, Completion done) const {
  owner_->engine->enqueue(std::make_unique<Transfer>(std::move(request), std::move(options), std::move(done)));
}

void HttpClient::prewarm(const url::Url& url) const {
  auto transfer = std::make_unique<Transfer>(Request(Method::Get, url.href_without_fragment()), SendOptions{},
                                             [](Result<Response>) {});
  transfer->warm_only = true;
  owner_->engine->enqueue(std::move(transfer));
}

std::future<Result<Response>> HttpClient::send(Request request, SendOptions options) const {
  auto promise = std::make_shared<std::promise<Result<Response>>>();
  auto future = promise->get_future();
  start(std::move(request), std::move(options),
        [promise](Result<Response> result) { promise->set_value(std::move(result)); });
  return future;
}

std::chrono::milliseconds HttpClient::total_timeout() const { return owner_->engine->config.total_timeout; }

}  // namespace fellgrove::http
