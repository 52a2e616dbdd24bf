#pragma once
// Randomness from the operating system's source (getrandom), drawn afresh for every use.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "support/core_error.hpp"

namespace fellgrove::random {

// Fills `out` from the OS source; fails (Internal) only when the kernel refuses.
Status fill(std::span<std::uint8_t> out);

// A random version-4 UUID, 36 lower-case characters.
Result<std::string> new_uuid_v4();

}  // namespace fellgrove::random
