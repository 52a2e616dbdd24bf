#pragma once
// Faults in the data built into the program. The readers of built-in data report a fault as a
// `CoreError` whose message is the exact fault text, so tests can pin it; the builders that
// the program runs at start turn a fault into a stop of the program, since a program whose
// built-in data is broken cannot serve anything. Thread-safe: no state.

#include <utility>

#include "support/core_error.hpp"

namespace fellgrove {

// Writes the fault's message as one line to standard error and ends the process with exit
// code 101, without running static destructors (other threads may still be running).
[[noreturn]] void stop_on_built_in_data_fault(const CoreError& fault);

template <class T>
T value_or_stop(Result<T> result) {
  if (!result) stop_on_built_in_data_fault(result.error());
  return std::move(*result);
}

}  // namespace fellgrove
