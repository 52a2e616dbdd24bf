/*
 * Writes the fault's text unformatted and flushes it before `_Exit`, which need not flush open
 * streams.
 */
#include "boot/built_in_data_fault.hpp"

#include <cstdio>
#include <cstdlib>

namespace fellgrove {

void stop_on_built_in_data_fault(const CoreError& fault) {
  std::fwrite(fault.message.data(), 1, fault.message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace fellgrove
