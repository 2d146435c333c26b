// The process-wide sequence number behind generated message ids and boundaries, so that two
// made in the same second (on any threads) still differ. Thread-safe.
#pragma once

#include <cstdint>

namespace VqSequence {

// Increments the number under a process-wide lock and returns the new value.
std::uint32_t Next();

}  // namespace VqSequence
