#include "shell/host/host_shell.hpp"

#include <openssl/crypto.h>

#include <csignal>
#include <cstdio>

#include <asio/post.hpp>
#include <fmt/format.h>

#include "identity/product.hpp"
#include "lib/startup.hpp"
#include "shell/host/call_body.hpp"
#include "support/encoding.hpp"
#include "support/random.hpp"

namespace solvenar {
namespace {

std::string new_token() {
  std::array<std::uint8_t, 24> bytes{};
  if (!fellgrove::random::fill(bytes)) stop_program("unable to draw the host's access token");
  return fellgrove::encoding::hex_encode(bytes);
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

HttpResponse json_response(int status, std::string body) {
  return {status, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, std::move(body)};
}

}  // namespace

fellgrove::Status StdoutUrlOpener::open(std::string_view url) {
  std::lock_guard lock(mutex_);
  std::fprintf(stdout, "open-url: %.*s\n", static_cast<int>(url.size()), url.data());
  std::fflush(stdout);
  return {};
}

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  ListenAddress out;
  out.host = std::string(text.substr(0, colon));
  const std::string_view port = text.substr(colon + 1);
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  out.port = static_cast<std::uint16_t>(value);
  std::error_code ec;
  const auto addr = asio::ip::make_address_v4(out.host, ec);
  if (ec || !addr.is_loopback()) return std::nullopt;
  return out;
}

HostShell::HostShell(AppContext context, ListenAddress address, SetupServices services)
    : address_(std::move(address)), token_(new_token()), signals_(io_), exit_timer_(io_) {
  core_ = std::make_unique<ShellCore>(std::move(context), this, std::move(services));
  // Each connection runs on a thread of its own (while there are places), and its commands run
  // there too: a command is read, run and answered on one thread, with no hand-off to another
  // thread and back, and a slow one (a key derivation, a seed) holds only the connection that
  // asked for it, which waits for its answer anyway. Connections beyond those places share the
  // loop and their commands go to the workers.
  server_ = std::make_unique<HttpServer>(
      io_, address_.host, address_.port,
      [this](std::shared_ptr<HttpConnection> c, HttpRequest r) { handle(std::move(c), std::move(r)); },
      [this](const HttpRequest& r) { return screen(r); }, HttpServerLimits{}, HttpConnectionPlace::OwnThread,
      [this](const HttpRequest& r) { return carries_token(r); });
  listening_host_ = fmt::format("{}:{}", address_.host, port());
}

HostShell::~HostShell() {
  // End the connections' threads and stop the workers before anything they touch goes: a
  // connection or a command may post to the loop or write to a stream at any moment. What is left
  // then is dropped while its sockets' context still exists, and an event stream that stays open
  // cannot hold the join.
  server_->stop_accepting();
  server_->stop_connections();
  auto& workers = core_->runtime().workers();
  workers.stop();
  workers.join();
  streams_.clear();
  server_.reset();
}

std::string HostShell::ready_line() const {
  return fmt::format("solvenar-app-host listening on http://{}:{}/?ipc={}", address_.host, port(), token_);
}

std::expected<void, std::string> HostShell::setup() { return core_->setup(std::string(product::kName)); }

void HostShell::start_serving() {
  signals_.add(SIGTERM);
  signals_.add(SIGINT);
  signals_.async_wait([this](std::error_code ec, int) {
    if (ec) return;
    core_->record_clean_stop();
    end_process(0);
  });
  server_->start_accepting();
}

void HostShell::serve() {
  start_serving();
  std::fprintf(stdout, "%s\n", ready_line().c_str());
  std::fflush(stdout);
  io_.run();
  core_->record_clean_stop();
  end_process(0);
}

bool HostShell::host_allowed(const HttpRequest& request) const {
  return request.header("host") == listening_host_;
}

// Only the member's own page holds the token: a connection that carried it keeps its place
// however many others another account opens.
bool HostShell::carries_token(const HttpRequest& request) const {
  return same_secret(request.header("x-solvenar-ipc"), token_) || same_secret(request.query_param("ipc"), token_);
}

// Everything the head tells: the Host header, the method for the path and the token. Runs before
// a body byte is read.
std::optional<HttpResponse> HostShell::screen(const HttpRequest& request) const {
  const HttpResponse forbidden{403, {{"Content-Type", "text/plain"}}, "Forbidden"};
  if (!host_allowed(request)) return forbidden;
  if (request.path == "/ipc") {
    if (request.method != "POST") return HttpResponse{405, {{"Allow", "POST"}}, {}};
    if (!same_secret(request.header("x-solvenar-ipc"), token_)) return forbidden;
    return std::nullopt;
  }
  if (request.path == "/events") {
    if (request.method != "GET") return HttpResponse{405, {{"Allow", "GET"}}, {}};
    if (!same_secret(request.query_param("ipc"), token_)) return forbidden;
    return std::nullopt;
  }
  if (request.method != "GET" && request.method != "HEAD") return HttpResponse{405, {{"Allow", "GET, HEAD"}}, {}};
  return std::nullopt;
}

// Only requests the screen admitted arrive here, on the connection's thread in its strand.
void HostShell::handle(std::shared_ptr<HttpConnection> connection, HttpRequest request) {
  if (request.path == "/ipc") {
    // Taken by the reader: the command may run a while, and its arguments are all it keeps.
    auto parsed = parse_call_body(std::move(request.body));
    nlohmann::json call = parsed ? std::move(*parsed) : nlohmann::json();
    if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
      connection->respond(json_response(400, Reply{false, "the body must be {\"cmd\": NAME, \"args\": {...}}"}.envelope()));
      return;
    }
    nlohmann::json args = call.contains("args") ? std::move(call["args"]) : nlohmann::json::object();
    // On the connection's own thread the command runs there; on the shared loop it must not.
    auto executor = connection->on_own_thread() ? std::optional(connection->executor()) : std::nullopt;
    core_->handle_call(
        call["cmd"].get<std::string>(), std::move(args), true, "main",
        [connection](Reply reply) { connection->respond(json_response(200, reply.envelope())); }, std::move(executor));
    return;
  }
  if (request.path == "/events") {
    connection->start_stream({{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}});
    ++open_streams_;
    asio::post(io_, [this, connection] { streams_.push_back(connection); });
    return;
  }
  const std::string path = request.path == "/" ? std::string("/index.html") : request.path;
  auto file = core_->context().assets.get(path);
  if (!file) {
    connection->respond({404, {{"Content-Type", "text/plain"}}, "Not Found"});
    return;
  }
  HttpResponse response{200,
                        {{"Content-Type", std::string(mime_type_for(path))},
                         {"Content-Security-Policy", core_->context().content_security_policy},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Cache-Control", "no-cache"}},
                        request.method == "HEAD" ? std::string() : std::move(*file)};
  connection->respond(std::move(response));
}

void HostShell::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  if (open_streams_.load() == 0) return;
  nlohmann::ordered_json message;
  message["event"] = event;
  message["payload"] = payload;
  std::string chunk = "data: " + message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
  asio::post(io_, [this, chunk = std::move(chunk)] {
    open_streams_ -= std::erase_if(streams_, [](const auto& c) { return !c->open(); });
    for (const auto& c : streams_) c->send_event(chunk);
  });
}

void HostShell::exit(int code) {
  // A short grace period lets the reply of the command that asked go out first.
  asio::post(io_, [this, code] {
    server_->stop_accepting();
    exit_timer_.expires_after(std::chrono::milliseconds(150));
    exit_timer_.async_wait([this, code](std::error_code) {
      core_->record_clean_stop();
      end_process(code);
    });
  });
}

fellgrove::Status HostShell::open_url(std::string_view url) { return open_checked(opener_, url); }

}  // namespace solvenar
