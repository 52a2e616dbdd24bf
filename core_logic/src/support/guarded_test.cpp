/*
 * Exercises Guarded from both sides: an exception that leaves a critical section, and several
 * threads that change one value under the lock.
 */
#include "support/guarded.hpp"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

TEST(Guarded, AHolderThatThrowsPoisonsTheLockForLaterHolders) {
  Guarded<int> value(1);
  try {
    auto held = value.lock();
    ASSERT_TRUE(held);
    **held = 2;
    // Unwinding destroys held, whose destructor sees one more uncaught exception than at its
    // construction and sets the flag.
    throw std::runtime_error("task failed");
  } catch (const std::runtime_error&) {
  }
  auto again = value.lock();
  ASSERT_FALSE(again);
  EXPECT_EQ(fmt_core_error(again.error()), "Internal error: poisoned lock: another task failed inside");
  EXPECT_EQ(value.lock("Failed to lock security state").error().message, "Failed to lock security state");
  // The 2 written before the throw is still there: poisoning reports a change and does not undo
  // it.
  EXPECT_EQ(*value.lock_ignoring_poison(), 2);
}

TEST(Guarded, SerialisesConcurrentHolders) {
  Guarded<int> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The temporary lock lives to the end of the statement, so reading and writing back happen
      // under one hold.
      for (int i = 0; i < 1000; ++i) ++**counter.lock();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(*counter.lock_ignoring_poison(), 4000);
}

}  // namespace
}  // namespace fellgrove
