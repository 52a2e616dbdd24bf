#pragma once
// Drives one curl multi handle from an asio executor, so transfers advance on the threads that
// run that executor and a coroutine there awaits its transfer without a hand-off to another
// thread. curl's socket callback becomes waits for the sockets' readiness, its timer callback a
// steady timer, and every readiness or expiry one curl_multi_socket_action, after which the
// finished transfers are handed to `transfer_done`.
//
// Everything that touches the multi handle or its easy handles runs in `strand()`: the executor
// may be run by several threads at once. The sockets stay curl's: a wait never closes one, and
// curl's closing of a socket first drops its wait. A connection's socket stays registered while
// the connection waits in curl's pool, so a reused connection costs no registration.
//
// Owned through a shared_ptr (made by the derived class, then `enlist()`ed): pending waits keep
// the driver alive. When the executor's context shuts down (no thread runs it any more), every
// enlisted driver drops its transfers without completing them (`abandon`) and lets go of curl
// and of its waits, so nothing outlives the context.

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include <asio/any_io_executor.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>

namespace fellgrove::http {

class CurlMultiDriver : public std::enable_shared_from_this<CurlMultiDriver> {
 public:
  using Strand = asio::strand<asio::any_io_executor>;

  explicit CurlMultiDriver(const asio::any_io_executor& executor);
  CurlMultiDriver(const CurlMultiDriver&) = delete;
  CurlMultiDriver& operator=(const CurlMultiDriver&) = delete;
  virtual ~CurlMultiDriver();

  // False when curl could not make the multi handle.
  bool valid() const { return multi_ != nullptr; }
  const Strand& strand() const { return strand_; }
  // The executor's context has shut down: nothing may be queued on the strand any more.
  bool abandoned() const { return abandoned_.load(); }

 protected:
  // Registers with the executor's context for its shutdown; call once, right after creation.
  void enlist();

  // In the strand. Adds the handle and lets curl start it at once.
  CURLMcode add(CURL* easy);
  void remove(CURL* easy);
  // In the strand, once every easy handle is removed: lets go of the multi handle, the sockets'
  // waits and the timer. Later calls do nothing.
  void close();

  // In the strand, for each transfer that curl finished; it may add and remove handles.
  virtual void transfer_done(CURL* easy, CURLcode result) = 0;
  // The context is shutting down and no thread runs it: drop every transfer without completing it
  // and remove its handle. `close()` follows.
  virtual void abandon() = 0;

 private:
  struct SocketWatch;
  class ContextWatch;
  enum Direction : std::size_t { kRead = 0, kWrite = 1 };

  void act(curl_socket_t socket, int events);
  void settle();
  void wait(const std::shared_ptr<SocketWatch>& watch, Direction direction);
  void ready(const std::shared_ptr<SocketWatch>& watch, Direction direction, const asio::error_code& error);
  void forget(curl_socket_t socket);
  void set_deadline(std::chrono::steady_clock::time_point when);
  void arm_timer(std::chrono::steady_clock::time_point when);
  void context_ended();

  static int on_socket(CURL* easy, curl_socket_t socket, int what, void* user, void* socket_data);
  static int on_timer(CURLM* multi, long timeout_ms, void* user);
  static curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address);
  static int on_close_socket(void* user, curl_socket_t socket);

  Strand strand_;
  CURLM* multi_ = nullptr;
  std::optional<asio::steady_timer> timer_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;  // curl's latest wish
  std::optional<std::chrono::steady_clock::time_point> armed_;     // when the timer's wait ends
  std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> watches_;
  std::unordered_set<curl_socket_t> connections_;  // sockets curl opened for connections, until closed
  bool acting_ = false;       // inside a curl call made by `act`, `add` or `settle`
  bool timeout_due_ = false;  // curl asked for an immediate timeout action
  std::atomic<bool> abandoned_ = false;
};

}  // namespace fellgrove::http
