#pragma once
// What an HTTP client learns of each origin from its replies, so that the next request there
// uses the pool as the site allows: how long an idle connection of the origin stays worth
// reusing (its `Keep-Alive: timeout=` less a margin, else the client's default), whether its
// connections multiplex (HTTP/2, agreed through ALPN), and whether one of them is warm (in use,
// or idle within that limit). Not thread-safe: the client keeps it in the strand that drives
// its transfers. It holds at most `kMaxOrigins` origins; a full book starts over.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace fellgrove::http {

// The seconds of a `Keep-Alive` header's `timeout=` parameter, if it gives one.
std::optional<std::chrono::seconds> keep_alive_timeout(std::string_view header_value);

// How much earlier than the site says an idle connection is given up: room for the two ends'
// clocks and for the request's way to the server.
inline constexpr std::chrono::seconds kKeepAliveMargin{1};

class OriginHabits {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxOrigins = 64;

  // `default_idle_limit` applies to an origin until a reply of it names its own timeout.
  explicit OriginHabits(std::chrono::seconds default_idle_limit) : default_idle_limit_(default_idle_limit) {}

  std::chrono::seconds idle_limit(const std::string& origin) const;
  bool multiplexes(const std::string& origin) const;
  // A transfer to the origin is under way, or a connection of it idled less than its limit.
  bool warm(const std::string& origin, Clock::time_point now) const;

  void transfer_started(const std::string& origin);
  // A transfer ended. With a reply head (its Keep-Alive value, if any, and whether it came over
  // HTTP/2) when its connection went back to the pool; without one otherwise.
  struct Reply {
    std::optional<std::string_view> keep_alive;
    bool multiplexed = false;
  };
  void transfer_ended(const std::string& origin, std::optional<Reply> pooled, Clock::time_point now);

 private:
  struct Habits {
    std::optional<std::chrono::seconds> idle_limit;
    bool multiplexes = false;
    int running = 0;
    std::optional<Clock::time_point> pooled_at;  // when a connection last went back idle
  };
  const Habits* find(const std::string& origin) const;
  Habits& entry(const std::string& origin);

  std::chrono::seconds default_idle_limit_;
  std::unordered_map<std::string, Habits> origins_;
};

}  // namespace fellgrove::http
