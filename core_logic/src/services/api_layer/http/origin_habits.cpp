/*
 * Parses keep-alive hints and keeps one record per origin in a map keyed by the origin string.
 * transfer_started and transfer_ended write the records through entry, which inserts; idle_limit,
 * multiplexes and warm read them through find, which does not. Each started transfer needs its
 * matching end, since the running count alone makes an origin warm.
 */
#include "services/api_layer/http/origin_habits.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "support/text.hpp"

namespace fellgrove::http {

std::optional<std::chrono::seconds> keep_alive_timeout(std::string_view header_value) {
  // Parameters are "name=value" pairs separated by commas: "timeout=5, max=1000".
  while (!header_value.empty()) {
    std::size_t comma = header_value.find(',');
    std::string_view item = header_value.substr(0, comma);
    // After the last comma-separated item the view becomes empty, which ends the loop.
    header_value = comma == std::string_view::npos ? std::string_view() : header_value.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    std::size_t equals = item.find('=');
    if (equals == std::string_view::npos || !text::ascii_iequals(item.substr(0, equals), "timeout")) continue;
    std::string_view digits = item.substr(equals + 1);
    std::uint32_t seconds = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // The whole value must be digits: "5s" stops early, while "" and "-1" do not parse as
    // unsigned. A bad timeout ends the search.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  return std::nullopt;
}

const OriginHabits::Habits* OriginHabits::find(const std::string& origin) const {
  auto found = origins_.find(origin);
  return found == origins_.end() ? nullptr : &found->second;
}

OriginHabits::Habits& OriginHabits::entry(const std::string& origin) {
  // A known origin never triggers the clearing, so updating its record cannot erase others.
  if (origins_.size() >= kMaxOrigins && !origins_.contains(origin)) {
    // Transfers still running keep their counts.
    std::erase_if(origins_, [](const auto& item) { return item.second.running == 0; });
  }
  return origins_[origin];
}

std::chrono::seconds OriginHabits::idle_limit(const std::string& origin) const {
  const Habits* habits = find(origin);
  return habits != nullptr && habits->idle_limit ? *habits->idle_limit : default_idle_limit_;
}

bool OriginHabits::multiplexes(const std::string& origin) const {
  const Habits* habits = find(origin);
  return habits != nullptr && habits->multiplexes;
}

bool OriginHabits::warm(const std::string& origin, Clock::time_point now) const {
  const Habits* habits = find(origin);
  if (habits == nullptr) return false;
  if (habits->running > 0) return true;
  // The bound is strict: with a limit of 29 s, 28 s idle is warm and 29 s is not.
  return habits->pooled_at && now - *habits->pooled_at < idle_limit(origin);
}

void OriginHabits::transfer_started(const std::string& origin) { ++entry(origin).running; }

void OriginHabits::transfer_ended(const std::string& origin, std::optional<Reply> pooled, Clock::time_point now) {
  Habits& habits = entry(origin);
  habits.running = std::max(habits.running - 1, 0);
  if (!pooled) return;
  habits.pooled_at = now;
  habits.multiplexes = pooled->multiplexed;
  // Dropped first, so a reply without a usable timeout returns the origin to the default.
  habits.idle_limit.reset();
  if (auto timeout = pooled->keep_alive ? keep_alive_timeout(*pooled->keep_alive) : std::nullopt) {
    // "timeout=30" gives 29 s; "timeout=1" stays at 1 s instead of falling to zero.
    habits.idle_limit = std::max(*timeout - kKeepAliveMargin, std::chrono::seconds(1));
  }
}

}  // namespace fellgrove::http
