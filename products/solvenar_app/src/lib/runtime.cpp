/*
 * Posts work to two separate thread pools and waits for both at destruction.
 */
#include "lib/runtime.hpp"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>

namespace solvenar {

Runtime::Runtime() : Runtime(std::max(2u, std::thread::hardware_concurrency()), 4) {}

Runtime::Runtime(unsigned workers, unsigned blocking) : workers_(workers), blocking_(blocking) {}

// Workers are joined first, so blocking jobs their last tasks post can still run.
Runtime::~Runtime() {
  workers_.join();
  blocking_.join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> job) { asio::post(blocking_, std::move(job)); }

}  // namespace solvenar
