/*
 * Asks the C library to hand unused heap memory back to the system.
 */
#include "lib/free_memory.hpp"

#include <malloc.h>

namespace solvenar {

void return_free_memory() { malloc_trim(0); }

}  // namespace solvenar
