#pragma once
// The places of the connections an interview room serves at once, in the order they were
// taken. A newcomer that finds every place held takes the oldest holder's place, and that holder
// is told to close: connections that send slowly (or not at all) can never keep a guest out, and
// the count of places held never passes the limit. Safe to call from any thread; the close
// callbacks run outside the lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace solvenar::interview {

class ConnectionSlots {
 public:
  using Place = std::uint64_t;

  // `held` is where the number of places held is published for observers.
  ConnectionSlots(int limit, std::shared_ptr<std::atomic<int>> held);

  // A place for a new connection; `close` ends it should a later newcomer need its place.
  Place take(std::function<void()> close);
  // Gives a place back; nothing when it was given to a newcomer already.
  void give_back(Place place);

 private:
  const int limit_;
  std::shared_ptr<std::atomic<int>> held_;
  std::mutex mutex_;
  Place next_ = 0;
  std::map<Place, std::function<void()>> places_;  // oldest first
};

}  // namespace solvenar::interview
