#pragma once
// The places of the connections a server serves at once. A connection takes a place when it is
// accepted and gives it back when it ends. It stands as silent (nothing arrived from it yet),
// speaking (bytes arrived) or proven (it sent what only the server's own client holds, a token
// say), and rises, never falls. A newcomer that finds every place held, or the unproven ones at
// their own limit, takes the place of the oldest silent connection, else of the oldest speaking
// one, and that holder is told to close: connections that send slowly, or nothing at all, can
// never keep out a newcomer, nor hold more than their share, nor take a proven one's place. A
// newcomer is refused only when every place is held by a proven connection. The count of places
// held never passes the limit.
//
// Safe to call from any thread; the close callbacks run outside the lock, on the caller's thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace fellgrove {

class ConnectionPlaces {
 public:
  using Place = std::uint64_t;
  enum class Standing { Silent, Speaking, Proven };

  // At most `limit` places, of which at most `unproven_limit` unproven (no more than `limit`);
  // `held`, when given, is where the number of places held is published for observers.
  ConnectionPlaces(std::size_t limit, std::size_t unproven_limit, std::shared_ptr<std::atomic<int>> held = nullptr);

  // A place for a new connection of that standing; `close` ends it should a later newcomer need
  // its place. None when every place is held by a proven connection.
  std::optional<Place> take(Standing standing, std::function<void()> close);
  // The connection in `place` has risen to `standing` (a lower one changes nothing). False when
  // its place was given to a newcomer already.
  bool raise(Place place, Standing standing);
  // Gives a place back; nothing when it was given to a newcomer already.
  void give_back(Place place);

 private:
  std::size_t unproven() const { return silent_.size() + speaking_.size(); }
  void publish();

  const std::size_t limit_;
  const std::size_t unproven_limit_;
  std::shared_ptr<std::atomic<int>> held_;
  std::mutex mutex_;
  Place next_ = 0;
  std::map<Place, std::function<void()>> silent_;    // oldest first
  std::map<Place, std::function<void()>> speaking_;  // oldest first
  std::set<Place> proven_;
};

}  // namespace fellgrove
