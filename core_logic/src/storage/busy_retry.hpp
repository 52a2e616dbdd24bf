#pragma once
// The retry rule under which every statement of the store runs: an SQLite answer of busy or
// locked is tried again after 50, 100, 200 and 400 ms (at most five attempts, 750 ms of sleep);
// any other failure, or the fifth busy one, becomes a Storage error whose message is SQLite's
// own text. The caller's thread sleeps; whatever lock it holds stays held.

#include <chrono>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

#include "storage/sqlite_handle.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr int kBusyRetries = 4;
inline constexpr std::chrono::milliseconds kBusyFirstWait{50};

using BusySleeper = std::function<void(std::chrono::milliseconds)>;

inline CoreError storage_error_from(const SqliteFailure& failure) { return CoreError::storage(failure.message); }

// `attempt` is a callable returning SqliteResult<T>; the result is Result<T>.
template <class Attempt>
auto busy_retry_with(Attempt&& attempt, const BusySleeper& sleep) {
  using Outcome = std::invoke_result_t<Attempt&>;
  using Value = typename Outcome::value_type;
  for (int retries = 0;; ++retries) {
    Outcome outcome = attempt();
    if (outcome) {
      if constexpr (std::is_void_v<Value>) {
        return Result<void>{};
      } else {
        return Result<Value>(std::move(*outcome));
      }
    }
    if (!outcome.error().is_busy_or_locked() || retries >= kBusyRetries) {
      return Result<Value>(std::unexpected(storage_error_from(outcome.error())));
    }
    sleep(kBusyFirstWait * (1 << retries));
  }
}

template <class Attempt>
auto busy_retry(Attempt&& attempt) {
  static const BusySleeper real_sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
  return busy_retry_with(std::forward<Attempt>(attempt), real_sleep);
}

}  // namespace fellgrove
