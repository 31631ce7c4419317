/*
 * Replaces the global operator new and delete with malloc and free, and searches each block handed
 * to these deletes just before it is freed. Watch and StopWatching switch that search on and off
 * through shared atomics, since any thread may free memory. A null marker means that no watch is
 * on.
 */
#include "freed_blocks.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

namespace {

std::atomic<const void*> watchedMarker{nullptr};
std::atomic<size_t> watchedLength{0};
std::atomic<int> unwipedBlocks{0};

void LookForMarker(void* block) {
    const void* marker = watchedMarker.load();
    if (block == nullptr || marker == nullptr) {
        return;
    }
    // The usable size can exceed the size asked for, so marker bytes in the slack behind an object
    // count too.
    if (memmem(block, malloc_usable_size(block), marker, watchedLength.load()) != nullptr) {
        ++unwipedBlocks;
    }
}

}  // namespace

namespace freed_blocks {

void Watch(const void* marker, size_t length) {
    unwipedBlocks = 0;
    watchedLength = length;
    // Stored last, because a non-null marker is what starts the search: the count and length must
    // be set by then.
    watchedMarker = marker;
}

int StopWatching() {
    watchedMarker = nullptr;
    return unwipedBlocks.load();
}

}  // namespace freed_blocks

void* operator new(size_t size) {
    // malloc(0) may answer null, which would look like a failure, while operator new must give a
    // real pointer even for size 0.
    void* block = malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void operator delete(void* block) noexcept {
    LookForMarker(block);
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    LookForMarker(block);
    free(block);
}
