#pragma once
// The revision every write of an element stamps on it: a new random version-4 UUID for
// `element_revision`, drawn from the operating system's source each time. Fails (Internal)
// only when the kernel refuses to give randomness.

#include <string>

#include "support/core_error.hpp"
#include "support/random.hpp"

namespace fellgrove {

inline Result<std::string> new_revision() { return random::new_uuid_v4(); }

}  // namespace fellgrove
