#pragma once
// The program's asynchronous runtime: one pool of worker threads that runs the command tasks,
// and a separate pool for blocking work (long jobs that must not hold a worker). Created once by
// the shell and shared for the life of the process; posting to either pool is thread-safe.

#include <functional>

#include <asio/thread_pool.hpp>

namespace solvenar {

class Runtime {
 public:
  Runtime();  // workers: one per core (at least 2); blocking pool: 4 threads
  Runtime(unsigned workers, unsigned blocking);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  void spawn(std::function<void()> task);           // on a worker
  void spawn_blocking(std::function<void()> job);  // on the blocking pool

  asio::thread_pool& workers() { return workers_; }
  asio::thread_pool& blocking() { return blocking_; }

 private:
  asio::thread_pool workers_;
  asio::thread_pool blocking_;
};

}  // namespace solvenar
