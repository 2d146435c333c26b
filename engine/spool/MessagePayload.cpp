/*
 * Reads a message file twice through TextFileReader: once to find where its last LF ends, then
 * again to hand out that many translated bytes in pieces of at most 64 KiB.
 */
#include "engine/spool/MessagePayload.h"

#include <algorithm>

namespace {
constexpr std::size_t kPieceSize = 64 * 1024;
}

std::optional<MessagePayload> MessagePayload::open(FileSystem& files, const std::string& path) {
    // First pass: the payload ends with the last LF of the translated text.
    auto measure = std::make_unique<TextFileReader>(files, path);
    if (!measure->isOpen()) return std::nullopt;
    std::string chunk(kPieceSize, '\0');
    std::uint64_t read = 0;
    std::uint64_t size = 0;
    for (;;) {
        const std::size_t got = measure->read(chunk.data(), chunk.size());
        if (got == 0) break;
        const std::size_t lf = std::string_view(chunk.data(), got).rfind('\n');
        // size is the offset just past the latest LF seen, so "a\nbc" measures 2 and the trailing
        // "bc" is never sent.
        if (lf != std::string_view::npos) size = read + lf + 1;
        read += got;
    }
    auto reader = std::make_unique<TextFileReader>(files, path);
    if (!reader->isOpen()) return std::nullopt;
    return MessagePayload(std::move(reader), size);
}

std::string_view MessagePayload::next() {
    const std::uint64_t left = size_ - given_;
    if (left == 0) return {};
    buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceSize)));
    const std::size_t got = reader_->read(buffer_.data(), buffer_.size());
    // A read of zero marks the payload done, so a file that shrank ends the stream instead of
    // returning empty pieces forever.
    given_ = got == 0 ? size_ : given_ + got;
    return std::string_view(buffer_.data(), got);
}
