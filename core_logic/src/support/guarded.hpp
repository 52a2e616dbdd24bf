#pragma once
// A value behind a mutex that becomes "poisoned" when a holder leaves its critical section by an
// exception, so later holders can report that instead of working on half-changed state. This is
// how the managed state objects report "poisoned lock: another task failed inside" and the like.

#include <atomic>
#include <mutex>
#include <string_view>
#include <exception>
#include <utility>

#include "support/core_error.hpp"

namespace fellgrove {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  // The lock, or an Internal error with `poisoned_message` when a holder failed inside.
  Result<Lock> lock(std::string_view poisoned_message = kPoisonedLockMessage) {
    Lock held(*this);
    if (poisoned_) return fail(core_error_internal(poisoned_message));
    return held;
  }

  // The lock even when poisoned (for readers that may look at the last state, like the log).
  Lock lock_ignoring_poison() { return Lock(*this); }
  bool is_poisoned() const { return poisoned_; }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_ = false;
  T value_{};
};

}  // namespace fellgrove
