#pragma once
// The engine's release of free allocator pages, for the product's own one-time work at start.

#include "support/free_memory.hpp"

namespace solvenar {

using fellgrove::return_free_memory;

}  // namespace solvenar
