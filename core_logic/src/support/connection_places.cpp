/*
 * Keeps each held place in exactly one of three containers, chosen by standing, under one mutex.
 * Place numbers only grow, so the first entry of a map is its oldest. Since numbers are not
 * reused, a holder that lost its place cannot disturb the newcomer's when it later calls raise or
 * give_back.
 */
#include "support/connection_places.hpp"

#include <algorithm>
#include <utility>

namespace fellgrove {

ConnectionPlaces::ConnectionPlaces(std::size_t limit, std::size_t unproven_limit, std::shared_ptr<std::atomic<int>> held)
    : limit_(limit), unproven_limit_(std::min(unproven_limit, limit)), held_(std::move(held)) {}

std::optional<ConnectionPlaces::Place> ConnectionPlaces::take(Standing standing, std::function<void()> close) {
  std::function<void()> evicted;
  Place place = 0;
  {
    std::lock_guard lock(mutex_);
    const bool full = unproven() + proven_.size() >= limit_;
    const bool unproven_full = standing != Standing::Proven && unproven() >= unproven_limit_;
    // A proven newcomer is held to the total only. Eviction frees one place and the newcomer fills
    // it, so the total stays the same.
    if (full || unproven_full) {
      auto& oldest = silent_.empty() ? speaking_ : silent_;
      if (oldest.empty()) return std::nullopt;
      // Moved out here and run after the lock is released; a callback that calls give_back would
      // otherwise block on the mutex its own thread holds.
      evicted = std::move(oldest.begin()->second);
      oldest.erase(oldest.begin());
    }
    place = next_++;
    if (standing == Standing::Proven) {
      proven_.insert(place);
    } else {
      (standing == Standing::Silent ? silent_ : speaking_).emplace(place, std::move(close));
    }
    publish();
  }
  if (evicted) evicted();
  return place;
}

bool ConnectionPlaces::raise(Place place, Standing standing) {
  std::lock_guard lock(mutex_);
  if (proven_.contains(place)) return true;
  auto found = speaking_.find(place);
  const bool was_speaking = found != speaking_.end();
  if (!was_speaking) {
    found = silent_.find(place);
    if (found == silent_.end()) return false;
  }
  if (standing == Standing::Silent || (standing == Standing::Speaking && was_speaking)) return true;
  std::function<void()> close = std::move(found->second);
  (was_speaking ? speaking_ : silent_).erase(found);
  if (standing == Standing::Proven) {
    // The close callback is dropped, as a proven place is not evicted.
    proven_.insert(place);
  } else {
    // The number is kept, so age among speaking connections counts from when the place was taken,
    // not from the first bytes.
    speaking_.emplace(place, std::move(close));
  }
  // Nothing to publish: a rise leaves the total unchanged.
  return true;
}

void ConnectionPlaces::give_back(Place place) {
  std::lock_guard lock(mutex_);
  if (silent_.erase(place) == 0 && speaking_.erase(place) == 0) proven_.erase(place);
  publish();
}

// Called with mutex_ held, so the sizes it adds up belong together.
void ConnectionPlaces::publish() {
  if (held_) held_->store(static_cast<int>(unproven() + proven_.size()));
}

}  // namespace fellgrove
