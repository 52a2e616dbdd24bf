/*
 * Hands out numbered places up to a limit, evicting an earlier holder when full, and publishes the
 * current count through held_.
 */
#include "commands/interview/connection_slots.hpp"

#include <utility>

namespace solvenar::interview {

ConnectionSlots::ConnectionSlots(int limit, std::shared_ptr<std::atomic<int>> held)
    : limit_(limit), held_(std::move(held)) {}

ConnectionSlots::Place ConnectionSlots::take(std::function<void()> close) {
  std::function<void()> evicted;
  Place place = 0;
  {
    std::lock_guard lock(mutex_);
    // With a limit of zero, the empty check still admits one place.
    if (static_cast<int>(places_.size()) >= limit_ && !places_.empty()) {
      evicted = std::move(places_.begin()->second);
      places_.erase(places_.begin());
    }
    place = next_++;
    places_.emplace(place, std::move(close));
    held_->store(static_cast<int>(places_.size()));
  }
  // Runs after the lock is released, so the callback may itself call give_back.
  if (evicted) evicted();
  return place;
}

void ConnectionSlots::give_back(Place place) {
  std::lock_guard lock(mutex_);
  places_.erase(place);
  held_->store(static_cast<int>(places_.size()));
}

}  // namespace solvenar::interview
