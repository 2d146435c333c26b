#include "message/VqBlockPool.h"

#include <new>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

// Sizes are rounded up to 16 bytes; larger blocks than kMaxPooled go straight to the allocator.
constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxPooled = 512;
constexpr std::size_t kClasses = kMaxPooled / kGranule;
// What a thread keeps at most for one size: about 128 KiB, and never fewer than 64 blocks.
constexpr std::size_t kKeptBytes = 128 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so it stays usable while other thread-local objects are destroyed
// (a string freed then goes straight back to the allocator).
struct Lists {
    FreeBlock* head[kClasses];
    std::size_t count[kClasses];
    bool armed;
    bool closed;
};

thread_local Lists lists{};

std::size_t ClassOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule - 1;
}

std::size_t Limit(std::size_t cls) {
    const std::size_t n = kKeptBytes / ((cls + 1) * kGranule);
    return n < 64 ? 64 : n;
}

// Gives the kept blocks back when the thread ends.
struct Drain {
    ~Drain() {
        for (std::size_t cls = 0; cls < kClasses; ++cls) {
            while (FreeBlock* block = lists.head[cls]) {
                lists.head[cls] = block->next;
                ::operator delete(block);
            }
            lists.count[cls] = 0;
        }
        lists.closed = true;
    }
};

void Arm() {
    thread_local Drain drain;
    (void)drain;
    lists.armed = true;
}

}  // namespace

void* VqBlockPool::Allocate(std::size_t size) noexcept {
    if (kPooled && size != 0 && size <= kMaxPooled) {
        const std::size_t cls = ClassOf(size);
        if (FreeBlock* block = lists.head[cls]) {
            lists.head[cls] = block->next;
            --lists.count[cls];
            return block;
        }
        return ::operator new((cls + 1) * kGranule, std::nothrow);
    }
    return ::operator new(size, std::nothrow);
}

void VqBlockPool::Free(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
    if (kPooled && size != 0 && size <= kMaxPooled && !lists.closed) {
        const std::size_t cls = ClassOf(size);
        if (lists.count[cls] < Limit(cls)) {
            if (!lists.armed) Arm();
            auto* free = static_cast<FreeBlock*>(block);
            free->next = lists.head[cls];
            lists.head[cls] = free;
            ++lists.count[cls];
            return;
        }
    }
    ::operator delete(block);
}
