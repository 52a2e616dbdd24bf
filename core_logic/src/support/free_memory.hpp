#pragma once
// Hands the allocator's free pages back to the system. Large one-off work (a start-up load, a
// big decoded reply) frees memory that the allocator would otherwise keep, in the arena of the
// thread that did the work, for as long as the program runs. Safe from any thread.

namespace fellgrove {

void return_free_memory();

}  // namespace fellgrove
