#pragma once
// Hands the allocator's free pages back to the system. The one-time work at start (the boot's
// load of the stored elements, the reader account's seed and key derivation) frees tens of
// megabytes that the allocator would otherwise keep for as long as the program runs.

namespace solvenar {

void return_free_memory();

}  // namespace solvenar
