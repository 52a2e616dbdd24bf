// The call records' upkeep prunes once at start and again at each interval, on the pool given.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/thread_pool.hpp>
#include <fmt/format.h>

#include "lib/call_record_upkeep.hpp"
#include "storage/tests/store_fixture.hpp"

namespace solvenar {
namespace {

using namespace std::chrono_literals;

std::size_t stored_requests(fellgrove::StorageState& store) {
  auto listed = store.list_elements_by_type("APIRequest");
  return listed ? listed->size() : 0;
}

// Waits, generously for a busy machine, until the store holds `count` requests.
bool requests_come_to(fellgrove::StorageState& store, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (stored_requests(store) != count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

void add_calls(fellgrove::StorageState& store, int first, int count) {
  std::vector<fellgrove::Element> elements;
  for (int i = first; i < first + count; ++i) {
    for (auto& e : fellgrove::testing::call_record_pair(fmt::format("c{}", i), fellgrove::timefmt::now())) {
      elements.push_back(std::move(e));
    }
  }
  ASSERT_TRUE(store.save_elements_batch(elements));
}

TEST(CallRecordUpkeep, PrunesAtStartAndAgainAfterEachInterval) {
  fellgrove::testing::TempFolder folder;
  std::shared_ptr<fellgrove::StorageState> store = fellgrove::testing::open_records_store(folder.path());
  ASSERT_TRUE(store);
  add_calls(*store, 0, 5);
  asio::thread_pool pool(1);
  {
    CallRecordUpkeep upkeep(pool.get_executor(), store, nullptr, 50ms, fellgrove::CallRecordLimits{24h, 2});
    EXPECT_TRUE(requests_come_to(*store, 2));
    add_calls(*store, 5, 3);
    EXPECT_TRUE(requests_come_to(*store, 2));
  }
  // Stopped: the pool has nothing left to wait for.
  pool.join();
}

}  // namespace
}  // namespace solvenar
