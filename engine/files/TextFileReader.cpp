/*
 * Decodes a file into buffer_ chunk by chunk and hands it out either by bytes or by lines, with
 * position_ marking the first byte not yet consumed. fill compacts the buffer, reads and decodes.
 * read and readLine both consume from buffer_ and call fill only when it is exhausted.
 */
#include "engine/files/TextFileReader.h"

#include <cstring>

namespace {
constexpr std::size_t kReadChunk = 64 * 1024;
}

TextFileReader::TextFileReader(FileSystem& fileSystem, const std::string& path, Access access) {
    const auto mode =
        access == Access::ReadWrite ? FileSystem::OpenMode::ReadWrite : FileSystem::OpenMode::Read;
    // An open failure is kept in openStatus_ and file_ stays null, so isOpen reports it.
    openStatus_ = fileSystem.open(path, mode, 0, file_);
}

bool TextFileReader::fill() {
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    if (atEnd_ || !file_) return false;
    char chunk[kReadChunk];
    std::size_t before = buffer_.size();
    // A chunk may decode to no bytes, so reading goes on until the buffer grows or the file ends.
    while (buffer_.size() == before) {
        std::size_t got = 0;
        // A read error ends the file (see the header).
        if (!file_->read(chunk, sizeof chunk, got).ok() || got == 0) {
            atEnd_ = true;
            // finish lets the decoder emit whatever it still held once no more input comes.
            decoder_.finish(buffer_);
            return buffer_.size() > before;
        }
        decoder_.decode(std::string_view(chunk, got), buffer_);
    }
    return true;
}

std::size_t TextFileReader::read(char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (position_ == buffer_.size() && !fill()) break;
        std::size_t n = std::min(size - done, buffer_.size() - position_);
        std::memcpy(out + done, buffer_.data() + position_, n);
        position_ += n;
        done += n;
    }
    return done;
}

TextFileReader::LineResult TextFileReader::readLine(std::string& line) {
    line.clear();
    for (;;) {
        std::size_t lf = buffer_.find('\n', position_);
        if (lf != std::string::npos) {
            line.append(buffer_, position_, lf - position_);
            position_ = lf + 1;
            return LineResult::Line;
        }
        // Move what we have into the line first so a very long line is not copied again on
        // every refill.
        line.append(buffer_, position_, std::string::npos);
        position_ = buffer_.size();
        if (!fill()) return line.empty() ? LineResult::End : LineResult::Fragment;
    }
}
