#include "engine/spool/QueueWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/text/AddressText.h"
#include "engine/text/AsciiCase.h"

namespace {

constexpr std::string_view kBanner =
    "\r\n!!!Velquorin WARNING!!!This email has not been downloaded by Velquorin.\r\n";
constexpr std::string_view kRefusedSenderReason =
    "As the email is from unathurised sender.\r\n\r\n";
constexpr std::string_view kOverSizeReason =
    "As the email size was more then the specified limit.\r\n\r\n";

bool exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Opens a queue file for writing, truncating; when that fails, deletes the name and tries once
// more.
std::unique_ptr<TextFileWriter> createQueueFile(const std::string& path) {
    auto file = std::make_unique<TextFileWriter>(path, TextFileWriter::Mode::Truncate);
    if (file->isOpen()) return file;
    ::unlink(path.c_str());
    file = std::make_unique<TextFileWriter>(path, TextFileWriter::Mode::Truncate);
    if (file->isOpen()) return file;
    return nullptr;
}

bool syncPath(const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;  // moved on by an upload pass
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

QueueWriter::QueueWriter(WorkFolder folder, int mailboxIndex)
    : folder_(folder), spool_(std::move(folder)), mailboxIndex_(mailboxIndex) {}

std::string QueueWriter::warningText(Warning warning) {
    switch (warning) {
        case Warning::None:
            return {};
        case Warning::RefusedSender:
            return std::string(kBanner).append(kRefusedSenderReason);
        case Warning::OverSizeLimit:
            return std::string(kBanner).append(kOverSizeReason);
    }
    return {};
}

bool QueueWriter::beginPair(std::string_view sender) {
    recipients_.reset();
    failedPath_.clear();
    // Each number is tried at most once: when every one is taken, RCV is full for this mailbox.
    bool found = false;
    for (int attempt = Spool::kFirstQueueNumber; attempt <= Spool::kLastQueueNumber; ++attempt) {
        queueNumber_ = spool_.NextQueueNumber();
        recipientPath_ =
            folder_.queueFile(WorkFolder::QueueFile::Recipients, mailboxIndex_, queueNumber_);
        messagePath_ =
            folder_.queueFile(WorkFolder::QueueFile::Message, mailboxIndex_, queueNumber_);
        if (!exists(recipientPath_) && !exists(messagePath_)) {
            found = true;
            break;
        }
    }
    if (!found) {
        failedPath_ = recipientPath_;
        return false;
    }
    recipients_ = createQueueFile(recipientPath_);
    if (!recipients_) {
        failedPath_ = recipientPath_;
        return false;
    }
    std::string line = AddressText::hasControlCharacter(sender) ? AsciiCase::upper(noSenderAddress)
                                                                : std::string(sender);
    line.push_back('\n');
    recipients_->write(line);
    return true;
}

bool QueueWriter::addRecipient(std::string_view address) {
    if (!recipients_ || AddressText::hasControlCharacter(address)) return false;
    std::string line(address);
    line.push_back('\n');
    return recipients_->write(line);
}

bool QueueWriter::finishPair(std::string_view messageText, Warning warning) {
    if (!recipients_) {
        failedPath_ = recipientPath_;
        return false;
    }
    bool recipientsComplete = recipients_->close();
    recipients_.reset();
    if (!recipientsComplete) {
        failedPath_ = recipientPath_;
        return false;
    }
    written_.push_back(recipientPath_);

    const std::string partial = folder_.queueMessagePartialFile(mailboxIndex_, queueNumber_);
    std::unique_ptr<TextFileWriter> message = createQueueFile(partial);
    if (!message) {
        failedPath_ = messagePath_;
        return false;
    }
    message->write(messageText);
    if (warning != Warning::None) message->write(warningText(warning));
    bool complete = message->close();
    if (!complete || std::rename(partial.c_str(), messagePath_.c_str()) != 0) {
        ::unlink(partial.c_str());
        failedPath_ = messagePath_;
        return false;
    }
    written_.push_back(messagePath_);
    return true;
}

bool QueueWriter::flushToDisk() {
    bool ok = true;
    for (const std::string& path : written_) ok = syncPath(path, O_RDONLY) && ok;
    if (!written_.empty()) {
        ok = syncPath(folder_.folder(WorkFolder::Folder::Rcv), O_RDONLY | O_DIRECTORY) && ok;
    }
    written_.clear();
    return ok;
}
