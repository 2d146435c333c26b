// VqBlockPool: recycles the small blocks of the message model (components and string buffers).
// Parsing a message allocates a whole tree of small objects and deleting it frees them all; a
// per-thread list of freed blocks for each size hands them out again without a trip through the
// general allocator. Any thread may call it; each thread keeps its own lists, and a block freed
// on another thread than the one that allocated it simply joins the freeing thread's list.
// Sanitizer builds skip the pool so that every use after free is still caught.
#pragma once

#include <cstddef>

class VqBlockPool {
public:
    // A block of at least size bytes, or null when memory runs out. Never throws.
    static void* Allocate(std::size_t size) noexcept;
    // Returns a block from Allocate with the same size. Null is ignored.
    static void Free(void* block, std::size_t size) noexcept;
};
