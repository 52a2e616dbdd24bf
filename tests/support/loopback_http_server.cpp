/*
 * Accepts connections on a loopback port and answers each request with what the handler returns,
 * over plain sockets or OpenSSL. The acceptor thread starts a worker for each connection; the
 * worker reads a request, records it, calls the handler, sends the reply and repeats until the
 * script, the peer or the destructor ends it. The threads share one State, whose mutex guards the
 * recorded requests, workers, sockets and accepted count. The stopping flag is polled in the waits
 * and loops, which lets the destructor join the threads.
 */
#include "loopback_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "services/api_layer/http/status_reason.hpp"

namespace fellgrove::testing {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// Headers are searched in arrival order, so of several with the same name the earliest is
// returned; header_count shows whether there were more.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t RecordedRequest::header_count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& entry : headers) count += iequals(entry.first, name) ? 1 : 0;
  return count;
}

// A null ssl means plain TCP, and the read and write helpers branch on it. The struct owns
// nothing: serve() frees the SSL object, and the server's destructor closes the descriptor.
struct Connection {
  int fd = -1;
  SSL* ssl = nullptr;
};

struct LoopbackHttpServer::State {
  Handler handler;
  SSL_CTX* tls = nullptr;
  int listener = -1;
  std::uint16_t port = 0;
  // Set by the destructor without the mutex and read by the other threads, hence atomic.
  std::atomic<bool> stopping = false;
  std::thread acceptor;
  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::vector<std::thread> workers;
  // Accepted descriptors stay open until the destructor closes them, so their numbers can't be
  // reused while a worker may still hold one.
  std::vector<int> sockets;
  std::size_t accepted = 0;

  // Waits until `fd` is readable or the server stops; false when stopping.
  bool wait_readable(const Connection& connection) const {
    // Bytes that OpenSSL has already decrypted no longer make the socket readable, so polling here
    // would wait for data that has already arrived.
    if (connection.ssl != nullptr && SSL_pending(connection.ssl) > 0) return true;
    return wait_readable(connection.fd);
  }

  bool wait_readable(int fd) const {
    while (!stopping) {
      pollfd pfd{fd, POLLIN, 0};
      // The 20 ms timeout bounds how long a stop goes unnoticed. A hangup or socket error also
      // ends the poll, and the read that follows then reports it.
      int ready = ::poll(&pfd, 1, 20);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
    return false;
  }

  // The budget is counted down across calls, so one limit can span a head and its body. With a
  // budget of 10 and 25 bytes to send, 10 go out and the result is false; a budget that exactly
  // fits the bytes still gives true.
  bool send_all(const Connection& connection, std::string_view bytes, std::size_t& budget) const {
    while (!bytes.empty()) {
      if (stopping) return false;
      std::size_t chunk = std::min(bytes.size(), budget);
      if (chunk == 0) return false;
      if (connection.ssl != nullptr) {
        // SSL_write takes an int length, so a call gets at most 1 MiB and the loop sends the rest.
        int sent = SSL_write(connection.ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(chunk, 1 << 20)));
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        budget -= static_cast<std::size_t>(sent);
        continue;
      }
      ssize_t sent = ::send(connection.fd, bytes.data(), chunk, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      budget -= static_cast<std::size_t>(sent);
    }
    return true;
  }

  // Sleeps in steps of 5 ms so that a long scripted pause doesn't hold up the destructor.
  void sleep_for(std::chrono::milliseconds pause) const {
    auto until = std::chrono::steady_clock::now() + pause;
    while (!stopping && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Reads one request; false when the connection ended or broke before a whole request.
  bool read_request(const Connection& fd, std::string& pending, RecordedRequest& request) const {
    std::size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(fd, pending)) return false;
    }
    // These views point into pending and become invalid once read_more appends to it, so the
    // fields are copied into the request before the body is read.
    std::string_view head(pending.data(), head_end);
    std::size_t line_end = head.find("\r\n");
    std::string_view request_line = head.substr(0, line_end);
    auto first_space = request_line.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
    // position 4.
    auto second_space = request_line.find(' ', first_space + 1);
    request.method = std::string(request_line.substr(0, first_space));
    request.target = std::string(request_line.substr(first_space + 1, second_space - first_space - 1));
    // A head without header lines has no line break left in it; pos then starts at the end and the
    // loop is skipped.
    std::size_t pos = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t end = head.find("\r\n", pos);
      // The last header line has no line break of its own here, because the head stops before the
      // blank line.
      if (end == std::string_view::npos) end = head.size();
      std::string_view line = head.substr(pos, end - pos);
      auto colon = line.find(':');
      std::string_view name = line.substr(0, colon);
      std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      request.headers.emplace_back(std::string(name), std::string(value));
      pos = end + 2;
    }
    std::size_t body_size = 0;
    if (auto length = request.header("Content-Length")) body_size = std::stoull(*length);
    // Such a client may hold its body back until it sees the interim answer, so this must go out
    // before the body is awaited. It has its own budget and doesn't count towards
    // close_after_bytes.
    if (auto expect = request.header("Expect"); expect && iequals(*expect, "100-continue")) {
      std::size_t budget = SIZE_MAX;
      send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n", budget);
    }
    // The 4 is the blank-line separator: a head of 40 bytes and a body of 10 make 54, with the
    // body starting at 44.
    std::size_t total = head_end + 4 + body_size;
    while (pending.size() < total) {
      if (!read_more(fd, pending)) return false;
    }
    request.raw = pending.substr(0, total);
    request.body = pending.substr(head_end + 4, body_size);
    // Bytes beyond this request stay in pending, so a request sent ahead by the client is found
    // there on the next call.
    pending.erase(0, total);
    return true;
  }

  // Appends what one read yields. Over TLS it can return true with nothing added, so callers must
  // check pending again in a loop; false means the peer closed, the read failed or the server is
  // stopping.
  bool read_more(const Connection& connection, std::string& pending) const {
    if (!wait_readable(connection)) return false;
    char chunk[64 * 1024];
    if (connection.ssl != nullptr) {
      int got = SSL_read(connection.ssl, chunk, sizeof chunk);
      if (got > 0) {
        pending.append(chunk, static_cast<std::size_t>(got));
        return true;
      }
      // A partial record (or the receive timeout) means: wait again.
      int error = SSL_get_error(connection.ssl, got);
      return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
    }
    ssize_t got = ::recv(connection.fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  // Sends one scripted response; false when the connection is to be closed afterwards.
  bool respond(const Connection& fd, const ScriptedResponse& response) const {
    sleep_for(response.delay_before_head);
    std::size_t body_size = response.generated_body_size.value_or(response.body.size());
    const std::string_view reason =
        response.reason.empty() ? http::status_reason(static_cast<std::uint16_t>(response.status)).value_or("Status")
                                : std::string_view(response.reason);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(reason) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (!response.omit_content_length) {
      head += "Content-Length: " + std::to_string(response.declared_length.value_or(body_size)) + "\r\n";
    }
    // A body without a declared length ends where the connection ends, so leaving the length out
    // forces a close.
    bool close = response.close_after_response || response.omit_content_length;
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    // The limit covers head and body together: with 100 and a head of 80 bytes, 20 bytes of the
    // body go out.
    std::size_t budget = response.close_after_bytes.value_or(SIZE_MAX);
    if (!send_all(fd, head, budget)) return false;
    std::string filler;
    // One block of at most 1 MiB is sent repeatedly, so a huge generated body never sits in memory
    // as a whole.
    if (response.generated_body_size) filler.assign(std::min<std::size_t>(body_size, 1 << 20), 'x');
    // A piece size of 0 means the whole body at once, though generated bodies are still cut to the
    // filler: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    std::size_t piece = response.piece_size == 0 ? body_size : response.piece_size;
    for (std::size_t offset = 0; offset < body_size;) {
      std::size_t n = std::min(piece, body_size - offset);
      if (response.generated_body_size) n = std::min(n, filler.size());
      std::string_view bytes = response.generated_body_size ? std::string_view(filler).substr(0, n)
                                                            : std::string_view(response.body).substr(offset, n);
      if (offset > 0) sleep_for(response.delay_between_pieces);
      if (!send_all(fd, bytes, budget)) return false;
      offset += n;
    }
    if (response.close_after_bytes) return false;
    // After a wrong length the client can't tell where the next response would begin, so the
    // connection isn't reused.
    if (response.declared_length && *response.declared_length != body_size) return false;
    return !close;
  }

  // Runs on the connection's worker thread: the TLS handshake if there is a context, then the
  // requests, then the TLS close. It only shuts the socket down, since the destructor closes the
  // descriptor.
  void serve(int fd, std::size_t number) {
    // OpenSSL writes with plain write(), so a reply or close_notify sent to a client that has
    // already gone raises SIGPIPE and ends the whole test process. Blocked in this thread, the
    // write fails with EPIPE instead, as the plain path's MSG_NOSIGNAL does.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    Connection connection{fd, nullptr};
    if (tls != nullptr) {
      // A receive timeout lets the handshake and reads notice that the server stops.
      timeval timeout{0, 100'000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      connection.ssl = SSL_new(tls);
      SSL_set_fd(connection.ssl, fd);
      int accepted_tls = -1;
      // The receive timeout makes SSL_accept return with a want-read error, which brings the loop
      // back to the stopping check. The initial -1 makes a stop before the first try count as a
      // failed handshake.
      while (!stopping) {
        accepted_tls = SSL_accept(connection.ssl);
        if (accepted_tls == 1) break;
        int error = SSL_get_error(connection.ssl, accepted_tls);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) break;
      }
      if (accepted_tls != 1) {
        SSL_free(connection.ssl);
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
    }
    serve_requests(connection, number);
    if (connection.ssl != nullptr) {
      // One call sends close_notify and doesn't wait for the peer's.
      SSL_shutdown(connection.ssl);
      SSL_free(connection.ssl);
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  void serve_requests(const Connection& fd, std::size_t number) {
    // Lives as long as the connection, because it carries surplus bytes from one request to the
    // next.
    std::string pending;
    for (std::size_t served = 1; !stopping; ++served) {
      RecordedRequest request;
      if (!read_request(fd, pending, request)) break;
      request.connection = number;
      request.on_connection = served;
      {
        // The request is recorded before the handler runs, so a test that has its reply also finds
        // the request in requests(). The lock ends with this block: a slow handler doesn't block
        // other connections, and a handler may call requests() itself.
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      ScriptedResponse response = handler(request);
      if (!respond(fd, response)) break;
    }
  }

  void accept_loop() {
    while (!stopping) {
      if (!wait_readable(listener)) break;
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      // Without TCP_NODELAY the kernel could hold back and merge small writes, which would blur
      // the scripted pieces and pauses.
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // The count, the descriptor and the worker are added under one lock. The worker gets its
      // connection number by value, so later accepts don't change it.
      std::lock_guard lock(mutex);
      ++accepted;
      sockets.push_back(fd);
      workers.emplace_back([this, fd, number = accepted] { serve(fd, number); });
    }
  }
};

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TlsIdentity& identity)
    : LoopbackHttpServer(std::move(handler), &identity) {}

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : LoopbackHttpServer(std::move(handler), nullptr) {}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, const TlsIdentity* identity)
    : state_(std::make_shared<State>()) {
  state_->handler = std::move(handler);
  if (identity != nullptr) {
    state_->tls = SSL_CTX_new(TLS_server_method());
    // The memory BIOs read the identity's text in place, so it only has to outlive this
    // constructor.
    BIO* cert_bio = BIO_new_mem_buf(identity->certificate_pem.data(), static_cast<int>(identity->certificate_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(identity->private_key_pem.data(), static_cast<int>(identity->private_key_pem.size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    bool ok = cert != nullptr && key != nullptr && SSL_CTX_use_certificate(state_->tls, cert) == 1 &&
              SSL_CTX_use_PrivateKey(state_->tls, key) == 1;
    // The context holds its own references to the certificate and key, so these are released on
    // success and failure alike.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    if (!ok) throw std::runtime_error("loopback server: unusable TLS identity");
  }
  state_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state_->listener < 0) throw std::runtime_error("loopback server: socket failed");
  int one = 1;
  ::setsockopt(state_->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; the chosen port is read back after listen.
  address.sin_port = 0;
  if (::bind(state_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(state_->listener, 64) != 0) {
    ::close(state_->listener);
    throw std::runtime_error("loopback server: bind or listen failed");
  }
  socklen_t size = sizeof address;
  ::getsockname(state_->listener, reinterpret_cast<sockaddr*>(&address), &size);
  state_->port = ntohs(address.sin_port);
  // Started last, when the listener, port and TLS context are in place. The raw pointer stays
  // valid because the destructor joins this thread before the state is released.
  state_->acceptor = std::thread([state = state_.get()] { state->accept_loop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The order matters: the flag lets the threads finish, and joining the acceptor first means no
  // worker can be added after the list is taken.
  state_->stopping = true;
  state_->acceptor.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(state_->mutex);
    // The workers are moved out and joined without the lock, since a worker may still need the
    // mutex to record its request.
    workers.swap(state_->workers);
  }
  for (auto& worker : workers) worker.join();
  // Closed only after the joins, when no thread uses the descriptors any more.
  for (int fd : state_->sockets) ::close(fd);
  ::close(state_->listener);
  if (state_->tls != nullptr) SSL_CTX_free(state_->tls);
}

std::uint16_t LoopbackHttpServer::port() const { return state_->port; }
std::string LoopbackHttpServer::base_url() const {
  return (state_->tls != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(state_->port);
}
std::string LoopbackHttpServer::url(std::string_view path) const { return base_url() + std::string(path); }

// Returns a copy made under the lock, so the caller can read it while workers go on recording.
std::vector<RecordedRequest> LoopbackHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::size_t LoopbackHttpServer::connections_accepted() const {
  std::lock_guard lock(state_->mutex);
  return state_->accepted;
}

// The body stays empty, so the redirect goes out with a Content-Length of 0 and the connection can
// be reused.
ScriptedResponse LoopbackHttpServer::redirect(std::string location, int status) {
  ScriptedResponse response;
  response.status = status;
  response.headers = {{"Location", std::move(location)}};
  return response;
}

}  // namespace fellgrove::testing
