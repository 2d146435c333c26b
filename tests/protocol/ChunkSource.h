// A canned VqByteSource that hands out its bytes in chunks of chosen sizes, so the line reader and
// the transforms above it can be fed input split at every position. Test thread only.
#pragma once

#include "protocol/VqByteSource.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class ChunkSource : public VqByteSource {
public:
    // Chunks of `chunk` bytes each, or the sizes in `cuts` first (then the rest at once).
    ChunkSource(std::string bytes, size_t chunk) : data(std::move(bytes)), chunkSize(chunk) {}
    ChunkSource(std::string bytes, std::vector<size_t> sizes)
        : data(std::move(bytes)), chunkSize(0), cuts(std::move(sizes)) {}

    int Receive(char* buffer, int size) override {
        if (position >= data.size() || size < 2) return 0;
        size_t n = data.size() - position;
        if (next < cuts.size()) {
            n = std::min(n, cuts[next++]);
        } else if (chunkSize > 0) {
            n = std::min(n, chunkSize);
        }
        n = std::min(n, static_cast<size_t>(size - 1));
        std::memcpy(buffer, data.data() + position, n);
        buffer[n] = '\0';
        position += n;
        return static_cast<int>(n);
    }

private:
    std::string data;
    size_t chunkSize;
    std::vector<size_t> cuts;
    size_t next = 0;
    size_t position = 0;
};
