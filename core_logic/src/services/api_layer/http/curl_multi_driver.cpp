#include "services/api_layer/http/curl_multi_driver.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include <asio/execution_context.hpp>
#include <asio/post.hpp>

namespace fellgrove::http {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How many immediate timeout actions run back to back before the rest waits its turn on the
// strand, so that a transfer curl keeps asking to run at once cannot hold the thread.
constexpr int kInlineTimeoutRounds = 16;

}  // namespace

// One socket that curl asked to watch. The descriptor only borrows curl's socket.
struct CurlMultiDriver::SocketWatch {
  SocketWatch(const Strand& strand, curl_socket_t socket) : descriptor(strand), socket(socket) {}
  ~SocketWatch() { release(); }
  // Ends the waits (they complete as aborted) and hands the socket back unclosed.
  void release() {
    if (descriptor.is_open()) descriptor.release();
  }
  bool watching() const { return descriptor.is_open(); }

  asio::posix::stream_descriptor descriptor;
  curl_socket_t socket;
  int wanted = 0;  // CURL_POLL_IN, CURL_POLL_OUT or both
  std::array<bool, 2> waiting{};
};

// Tells every driver on a context when the context shuts down.
class CurlMultiDriver::ContextWatch : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit ContextWatch(asio::execution_context& context) : asio::execution_context::service(context) {}

  void enlist(std::weak_ptr<CurlMultiDriver> driver) {
    std::lock_guard lock(mutex_);
    std::erase_if(drivers_, [](const auto& known) { return known.expired(); });
    drivers_.push_back(std::move(driver));
  }

 private:
  void shutdown() override {
    std::vector<std::weak_ptr<CurlMultiDriver>> drivers;
    {
      std::lock_guard lock(mutex_);
      drivers.swap(drivers_);
    }
    for (const auto& weak : drivers) {
      if (auto driver = weak.lock()) driver->context_ended();
    }
  }

  std::mutex mutex_;
  std::vector<std::weak_ptr<CurlMultiDriver>> drivers_;
};

CurlMultiDriver::CurlMultiDriver(const asio::any_io_executor& executor)
    : strand_(asio::make_strand(executor)), multi_(curl_multi_init()) {
  if (multi_ == nullptr) return;
  timer_.emplace(strand_);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMultiDriver::on_socket);
  curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMultiDriver::on_timer);
  curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMultiDriver::~CurlMultiDriver() { close(); }

void CurlMultiDriver::enlist() {
  auto& context = asio::query(strand_.get_inner_executor(), asio::execution::context_as<asio::execution_context&>);
  asio::use_service<ContextWatch>(context).enlist(weak_from_this());
}

CURLMcode CurlMultiDriver::add(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlMultiDriver::on_open_socket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlMultiDriver::on_close_socket);
  curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
  if (acting_) return curl_multi_add_handle(multi_, easy);  // the running `settle` takes it up
  acting_ = true;
  CURLMcode code = curl_multi_add_handle(multi_, easy);
  settle();
  acting_ = false;
  return code;
}

void CurlMultiDriver::remove(CURL* easy) {
  if (multi_ != nullptr) curl_multi_remove_handle(multi_, easy);
}

void CurlMultiDriver::close() {
  // Closes the cached connections; their sockets' waits go first (on_close_socket). The
  // callbacks see the handle gone and start nothing.
  if (CURLM* multi = std::exchange(multi_, nullptr)) curl_multi_cleanup(multi);
  for (auto& [socket, watch] : watches_) watch->release();
  watches_.clear();
  connections_.clear();
  timer_.reset();
  deadline_.reset();
  armed_.reset();
}

void CurlMultiDriver::act(curl_socket_t socket, int events) {
  if (multi_ == nullptr) return;
  acting_ = true;
  int running = 0;
  curl_multi_socket_action(multi_, socket, events, &running);
  settle();
  acting_ = false;
}

// Hands over what finished, then runs the timeout actions that curl asked for at once.
void CurlMultiDriver::settle() {
  for (int round = 0; multi_ != nullptr; ++round) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The message is invalid once its handle is removed: copy what is needed first.
      CURL* easy = message->easy_handle;
      CURLcode result = message->data.result;
      transfer_done(easy, result);
      if (multi_ == nullptr) return;
    }
    if (!timeout_due_) return;
    timeout_due_ = false;
    if (round == kInlineTimeoutRounds) {
      asio::post(strand_, [self = shared_from_this()] { self->act(CURL_SOCKET_TIMEOUT, 0); });
      return;
    }
    int running = 0;
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  }
}

void CurlMultiDriver::wait(const std::shared_ptr<SocketWatch>& watch, Direction direction) {
  if (watch->waiting[direction]) return;
  watch->waiting[direction] = true;
  watch->descriptor.async_wait(
      direction == kRead ? asio::posix::stream_descriptor::wait_read : asio::posix::stream_descriptor::wait_write,
      [self = shared_from_this(), watch, direction](const asio::error_code& error) {
        self->ready(watch, direction, error);
      });
}

void CurlMultiDriver::ready(const std::shared_ptr<SocketWatch>& watch, Direction direction,
                            const asio::error_code& error) {
  watch->waiting[direction] = false;
  if (error == asio::error::operation_aborted || !watch->watching()) return;
  const int wanted_flag = direction == kRead ? CURL_POLL_IN : CURL_POLL_OUT;
  if ((watch->wanted & wanted_flag) == 0) return;
  int events = direction == kRead ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
  if (error) events |= CURL_CSELECT_ERR;
  act(watch->socket, events);
  // curl tells only changes: a socket it still wants is watched again.
  if (watch->watching() && (watch->wanted & wanted_flag) != 0) wait(watch, direction);
}

void CurlMultiDriver::forget(curl_socket_t socket) {
  auto found = watches_.find(socket);
  if (found == watches_.end()) return;
  found->second->release();
  watches_.erase(found);
}

// A timer that ends earlier than curl's wish is left running (fewer timer changes); when it
// ends it waits again for the rest.
void CurlMultiDriver::set_deadline(SteadyClock::time_point when) {
  deadline_ = when;
  if (armed_ && *armed_ <= when) return;
  arm_timer(when);
}

void CurlMultiDriver::arm_timer(SteadyClock::time_point when) {
  if (!timer_) return;
  armed_ = when;
  timer_->expires_at(when);  // a wait already under way ends as aborted
  timer_->async_wait([self = shared_from_this(), when](const asio::error_code& error) {
    if (error == asio::error::operation_aborted || self->armed_ != when) return;
    self->armed_.reset();
    if (!self->deadline_) return;
    if (*self->deadline_ > SteadyClock::now()) {
      self->arm_timer(*self->deadline_);
      return;
    }
    self->deadline_.reset();
    self->act(CURL_SOCKET_TIMEOUT, 0);
  });
}

void CurlMultiDriver::context_ended() {
  abandoned_ = true;
  abandon();
  close();
}

int CurlMultiDriver::on_socket(CURL*, curl_socket_t socket, int what, void* user, void*) {
  auto* self = static_cast<CurlMultiDriver*>(user);
  if (what == CURL_POLL_REMOVE) {
    // A connection's socket stays registered while it waits in curl's pool for the next request
    // (it is dropped when curl closes it); any other socket is dropped now.
    auto found = self->watches_.find(socket);
    if (found != self->watches_.end() && self->connections_.contains(socket)) {
      found->second->wanted = 0;
    } else {
      self->forget(socket);
    }
    return 0;
  }
  if (self->multi_ == nullptr || !self->timer_) return 0;
  auto& watch = self->watches_[socket];
  if (!watch) {
    auto made = std::make_shared<SocketWatch>(self->strand_, socket);
    asio::error_code error;
    made->descriptor.assign(socket, error);
    if (error) {
      self->watches_.erase(socket);
      return -1;
    }
    watch = std::move(made);
  }
  watch->wanted = what;
  if ((what & CURL_POLL_IN) != 0) self->wait(watch, kRead);
  if ((what & CURL_POLL_OUT) != 0) self->wait(watch, kWrite);
  return 0;
}

int CurlMultiDriver::on_timer(CURLM*, long timeout_ms, void* user) {
  auto* self = static_cast<CurlMultiDriver*>(user);
  if (timeout_ms < 0) {
    self->deadline_.reset();
  } else if (timeout_ms == 0) {
    self->deadline_.reset();
    self->timeout_due_ = true;
    // Outside `act` and `add` (a handle removed at shutdown, say) nothing else would run it.
    if (!self->acting_ && self->multi_ != nullptr && !self->abandoned()) {
      asio::post(self->strand_, [self = self->shared_from_this()] {
        if (!self->timeout_due_) return;
        self->timeout_due_ = false;
        self->act(CURL_SOCKET_TIMEOUT, 0);
      });
    }
  } else {
    self->set_deadline(SteadyClock::now() + std::chrono::milliseconds(timeout_ms));
  }
  return 0;
}

curl_socket_t CurlMultiDriver::on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto* self = static_cast<CurlMultiDriver*>(user);
  // As curl opens a socket itself.
  curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
  if (socket != CURL_SOCKET_BAD && purpose == CURLSOCKTYPE_IPCXN) {
    self->forget(socket);  // a number reused after a close that did not pass here
    self->connections_.insert(socket);
  }
  return socket;
}

int CurlMultiDriver::on_close_socket(void* user, curl_socket_t socket) {
  auto* self = static_cast<CurlMultiDriver*>(user);
  self->forget(socket);
  self->connections_.erase(socket);
  return ::close(socket);
}

}  // namespace fellgrove::http
