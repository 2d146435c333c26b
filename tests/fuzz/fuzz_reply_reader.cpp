// The protocol clients' shared reply-line reader and the dot-stuffing transforms fed arbitrary
// bytes in arbitrary receive sizes. Checks that the reader loses and invents no byte, never yields
// more than 8191 bytes at once, and that un-stuffing what was stuffed gives the body back.
#include "protocol/VqDotStuffer.h"
#include "protocol/VqDotUnstuffer.h"
#include "protocol/VqLineReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

class FuzzSource : public VqByteSource {
public:
    FuzzSource(const std::string& bytes, size_t chunk) : data(bytes), chunkSize(chunk) {}
    int Receive(char* buffer, int size) override {
        if (position >= data.size() || size < 2) return 0;
        const size_t n =
            std::min({data.size() - position, chunkSize, static_cast<size_t>(size - 1)});
        std::memcpy(buffer, data.data() + position, n);
        buffer[n] = '\0';
        position += n;
        return static_cast<int>(n);
    }

private:
    const std::string& data;
    size_t chunkSize;
    size_t position = 0;
};

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1) return 0;
    const size_t chunk = 1 + bytes[0] * 37;
    const std::string wire(reinterpret_cast<const char*>(bytes + 1), size - 1);

    // Reader alone: every byte comes out once, in order, except an unterminated tail.
    {
        FuzzSource source(wire, chunk);
        VqLineReader reader;
        std::string seen;
        const char* line;
        int length;
        while (reader.ReadLine(source, line, length) == 0) {
            Check(length > 0 && length <= VqLineReader::kPieceSize);
            seen.append(line, static_cast<size_t>(length));
        }
        Check(wire.compare(0, seen.size(), seen) == 0);
        Check(seen.size() + static_cast<size_t>(reader.receiveCount() - reader.receivePosition()) ==
              wire.size());
    }

    // Stuff, then read back as a POP3 multi-line block.
    VqDotStuffer stuffer;
    std::string stuffed;
    char staging[1024];
    for (size_t at = 0; at < wire.size();) {
        const size_t piece = std::min<size_t>(1024, wire.size() - at);
        size_t produced = 0;
        const size_t consumed =
            stuffer.stage(wire.data() + at, piece, staging, sizeof staging, produced);
        Check(consumed > 0 && produced <= sizeof staging);
        stuffed.append(staging, produced);
        at += consumed;
    }
    const bool endsWithLineEnd = stuffer.endsWithLineEnd();
    stuffed += endsWithLineEnd ? ".\r\n" : "\r\n.\r\n";
    FuzzSource source(stuffed, chunk);
    VqLineReader reader;
    VqDotUnstuffer unstuffer;
    std::string data;
    const char* line;
    int length;
    bool ended = false;
    while (!ended && reader.ReadLine(source, line, length) == 0) {
        if (unstuffer.take(line, length)) {
            ended = true;
        } else {
            data.append(line, static_cast<size_t>(length));
        }
    }
    Check(ended);
    Check(data == (endsWithLineEnd ? wire : wire + "\r\n"));
    return 0;
}
