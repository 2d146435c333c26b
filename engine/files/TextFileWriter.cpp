/*
 * Collects encoded text in pending_ and writes it to file_ when it reaches 64 KiB, at flush or at
 * close. status_ keeps the first failure, and after one no further bytes are written.
 */
#include "engine/files/TextFileWriter.h"

#include <cerrno>

#include "engine/text/TextMode.h"

namespace {
constexpr std::size_t kFlushThreshold = 64 * 1024;
}

TextFileWriter::TextFileWriter(FileSystem& fileSystem, const std::string& path, Mode mode,
                               mode_t permissions)
    : path_(path) {
    const auto openMode =
        mode == Mode::Append ? FileSystem::OpenMode::Append : FileSystem::OpenMode::Truncate;
    status_ = fileSystem.open(path, openMode, permissions, file_);
}

TextFileWriter::~TextFileWriter() {
    if (file_) (void)close();  // see the header: an outcome nobody asked for is dropped
}

void TextFileWriter::write(std::string_view text) {
    if (!good()) return;
    TextMode::encode(text, pending_);
    // Mid-stream writes happen only past the threshold: a 100 KiB text is written at once, while a
    // small one waits for flush or close.
    if (pending_.size() >= kFlushThreshold) (void)flush();  // kept in status_
}

Status TextFileWriter::setPermissions(mode_t permissions) {
    if (!file_) return status_.ok() ? Status::ioError(path_, EBADF) : status_;
    return file_->setPermissions(permissions);
}

Status TextFileWriter::flush() {
    if (!file_) return status_.ok() ? Status::ioError(path_, EBADF) : status_;
    if (status_.ok() && !pending_.empty()) status_ = file_->write(pending_);
    // Cleared even after a failed write, so queued bytes are dropped rather than retried.
    pending_.clear();
    return status_;
}

Status TextFileWriter::close() {
    if (!file_) return status_.ok() ? Status::ioError(path_, EBADF) : status_;
    (void)flush();  // kept in status_
    Status closed = file_->close();
    file_.reset();
    // A close failure is reported only when no earlier failure already is.
    if (status_.ok()) status_ = closed;
    return status_;
}
