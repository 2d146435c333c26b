/*
 * Wraps a POSIX file descriptor. write() encodes text through TextMode into a pending buffer,
 * which is written out when it reaches 64 KiB, on flush() and on close(). A failed write sets a
 * lasting failure flag that later writes, flushes and close() all report.
 */
#include "engine/text/TextFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/text/TextMode.h"

namespace {
constexpr std::size_t kFlushThreshold = 64 * 1024;
}

TextFileWriter::TextFileWriter(const std::string& path, Mode mode, mode_t permissions) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : O_TRUNC);
    // Retries the open while a signal interrupts it; any other failure leaves fd_ at -1 and
    // isOpen() false.
    do {
        fd_ = ::open(path.c_str(), flags, permissions);
    } while (fd_ < 0 && errno == EINTR);
}

TextFileWriter::~TextFileWriter() {
    close();
}

bool TextFileWriter::write(std::string_view text) {
    if (!good()) return false;
    TextMode::encode(text, pending_);
    if (pending_.size() >= kFlushThreshold) flush();
    return good();
}

bool TextFileWriter::setPermissions(mode_t permissions) {
    if (fd_ < 0) return false;
    return ::fchmod(fd_, permissions) == 0;
}

bool TextFileWriter::flush() {
    if (fd_ < 0) return false;
    std::size_t done = 0;
    while (!failed_ && done < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The buffer is cleared even after a failure, so the unwritten bytes are dropped, not retried.
    pending_.clear();
    return !failed_;
}

bool TextFileWriter::close() {
    if (fd_ < 0) return false;
    flush();
    if (::close(fd_) != 0 && errno != EINTR) failed_ = true;
    fd_ = -1;
    return !failed_;
}
