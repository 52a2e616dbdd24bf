/*
 * Asks glibc to release free heap memory, keeping no extra padding.
 */
#include "support/free_memory.hpp"

#include <malloc.h>

namespace fellgrove {

void return_free_memory() { malloc_trim(0); }

}  // namespace fellgrove
