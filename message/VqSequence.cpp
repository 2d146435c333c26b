/*
 * Returns 1, 2, 3 and so on, one increment per call under a function-local mutex.
 */
#include "message/VqSequence.h"

#include <mutex>

namespace VqSequence {

std::uint32_t Next() {
    static std::mutex lock;
    static std::uint32_t number = 0;
    const std::lock_guard<std::mutex> guard(lock);
    return ++number;
}

}  // namespace VqSequence
