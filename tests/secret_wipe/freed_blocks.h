// Watches the blocks the program gives back to the allocator. The program replaces the global
// operator new and delete (for it and the libraries it loads) with ones that look for a marked
// text in every block they free, which is why these tests are a program of their own.
#pragma once

#include <stddef.h>

namespace freed_blocks {

// From now on, counts the freed blocks that still hold marker (length bytes; not copied, so it
// must outlive the watch).
void Watch(const void* marker, size_t length);

// Ends the watch; answers how many freed blocks held the marker while it lasted.
int StopWatching();

}  // namespace freed_blocks
