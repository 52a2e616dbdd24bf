#pragma once
// Runs one coroutine to its end on a private event loop on the calling thread and yields its
// result (an exception it let escape is rethrown). For tests that drive the program's coroutines
// without a runtime.

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

namespace fellgrove::testing {

template <class T>
T run_to_end(asio::awaitable<T> task) {
  asio::io_context loop;
  auto result = asio::co_spawn(loop, std::move(task), asio::use_future);
  loop.run();
  return result.get();
}

}  // namespace fellgrove::testing
