#include "engine/spool/QueueWriter.h"

#include <cerrno>

#include "engine/spool/SpoolSyncInterval.h"
#include "engine/text/AddressText.h"
#include "engine/text/AsciiCase.h"
#include "platform/CutPoint.h"

namespace {

constexpr std::string_view kBanner =
    "\r\n!!!Velquorin WARNING!!!This email has not been downloaded by Velquorin.\r\n";
constexpr std::string_view kRefusedSenderReason =
    "As the email is from unathurised sender.\r\n\r\n";
constexpr std::string_view kOverSizeReason =
    "As the email size was more then the specified limit.\r\n\r\n";

bool exists(FileSystem& files, const std::string& path) {
    FileSystem::FileInfo info;
    return files.stat(path, FileSystem::Links::Keep, info).ok();
}

// Opens a queue file for writing, truncating; when that fails, deletes the name and tries once
// more.
Status createQueueFile(FileSystem& files, const std::string& path,
                       std::unique_ptr<TextFileWriter>& file) {
    file = std::make_unique<TextFileWriter>(files, path, TextFileWriter::Mode::Truncate);
    if (file->isOpen()) return {};
    (void)files.unlink(path);  // the second open tells whether that helped
    file = std::make_unique<TextFileWriter>(files, path, TextFileWriter::Mode::Truncate);
    if (file->isOpen()) return {};
    Status failed = file->status();
    file.reset();
    return failed;
}

// True when `path` is gone (or never was).
bool removed(FileSystem& files, const std::string& path) {
    Status unlinked = files.unlink(path);
    return unlinked.ok() || unlinked.errorNumber() == ENOENT;
}

// The same failure, told under the name the pair's message file is known by.
Status underName(const std::string& path, const Status& failure) {
    return Status::ioError(path, failure.errorNumber() != 0 ? failure.errorNumber() : EIO);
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

Status QueueWriter::beginPair(std::string_view sender) {
    FileSystem& files = folder_.fileSystem();
    recipients_.reset();
    message_.reset();
    idsPath_.clear();
    // Each number is tried at most once: when every one is taken, RCV is full for this mailbox.
    bool found = false;
    for (int attempt = Spool::kFirstQueueNumber; attempt <= Spool::kLastQueueNumber; ++attempt) {
        // A counter that cannot be written hands out the same number again; the check below
        // then finds its pair in RCV, so a waiting message is still never overwritten.
        (void)spool_.NextQueueNumber(queueNumber_);
        recipientPath_ =
            folder_.queueFile(WorkFolder::QueueFile::Recipients, mailboxIndex_, queueNumber_);
        messagePath_ =
            folder_.queueFile(WorkFolder::QueueFile::Message, mailboxIndex_, queueNumber_);
        if (!exists(files, recipientPath_) && !exists(files, messagePath_)) {
            found = true;
            break;
        }
    }
    if (!found) return Status::ioError(recipientPath_, EEXIST);
    Status created = createQueueFile(files, recipientPath_, recipients_);
    if (!created.ok()) return created;
    std::string line = AddressText::hasControlCharacter(sender) ? AsciiCase::upper(noSenderAddress)
                                                                : std::string(sender);
    line.push_back('\n');
    recipients_->write(line);
    return {};
}

bool QueueWriter::addRecipient(std::string_view address) {
    if (!recipients_ || AddressText::hasControlCharacter(address)) return false;
    std::string line(address);
    line.push_back('\n');
    recipients_->write(line);
    return recipients_->good();
}

Status QueueWriter::beginMessage() {
    const std::string partial = folder_.queueMessagePartialFile(mailboxIndex_, queueNumber_);
    Status created = createQueueFile(folder_.fileSystem(), partial, message_);
    return created.ok() ? created : underName(messagePath_, created);
}

void QueueWriter::writeMessage(std::string_view piece) {
    if (message_) message_->write(piece);
    CutPoint::reach("retr");
}

Status QueueWriter::finishPair(std::string_view messageText, Warning warning, const PairIds& ids) {
    if (!recipients_) return Status::ioError(recipientPath_, EBADF);
    Status recipientsComplete = recipients_->close();
    recipients_.reset();
    if (!recipientsComplete.ok()) return recipientsComplete;

    FileSystem& files = folder_.fileSystem();
    const std::string partial = folder_.queueMessagePartialFile(mailboxIndex_, queueNumber_);
    if (!message_) {
        if (Status created = beginMessage(); !created.ok()) return created;
    }
    std::unique_ptr<TextFileWriter> message = std::move(message_);
    message->write(messageText);
    if (warning != Warning::None) message->write(warningText(warning));
    Status complete = message->close();
    if (!complete.ok()) {
        (void)files.unlink(partial);  // nothing of the message stays behind
        return underName(messagePath_, complete);
    }
    Unpublished pair{recipientPath_, partial, messagePath_, {}};
    if (!ids.empty()) {
        const std::string idsPath =
            folder_.queueIdsFile(WorkFolder::queueBaseName(mailboxIndex_, queueNumber_));
        if (Status kept = PairIds::write(files, idsPath, ids); !kept.ok()) {
            // An ids file with no message file beside it would pass for a complete pair's: the
            // message file's temporary name goes only once the ids file is gone.
            if (removed(files, idsPath)) (void)files.unlink(partial);
            return kept;
        }
        pair.ids = idsPath;
    }
    unpublished_.push_back(std::move(pair));
    CutPoint::reach("pair-written");
    return {};
}

Status QueueWriter::publish() {
    if (!publishFailure_.ok()) return publishFailure_;
    if (unpublished_.empty()) return {};
    FileSystem& files = folder_.fileSystem();
    std::vector<std::string> written;
    for (const Unpublished& pair : unpublished_) {
        written.push_back(pair.recipients);
        written.push_back(pair.partial);
        if (!pair.ids.empty()) written.push_back(pair.ids);
    }
    CutPoint::reach("before-sync");
    publishFailure_ = files.makeDurable(folder_.folder(WorkFolder::Folder::Rcv), written);
    CutPoint::reach("after-sync");
    if (!publishFailure_.ok()) return publishFailure_;
    lastPublished_ = std::chrono::steady_clock::now();
    for (Unpublished& pair : unpublished_) {
        // A pair left under its temporary name is removed by discardUnpublished or by the next
        // session's recovery, as its message stays on the server.
        if (!publishFailure_.ok()) break;
        if (Status renamed = files.rename(pair.partial, pair.message); !renamed.ok()) {
            publishFailure_ = underName(pair.message, renamed);
            break;
        }
        namesUnsynced_ = true;
        if (!pair.ids.empty()) heldIds_.push_back(std::move(pair.ids));
        pair.partial.clear();  // published
    }
    std::erase_if(unpublished_, [](const Unpublished& pair) { return pair.partial.empty(); });
    CutPoint::reach("published");
    return publishFailure_;
}

Status QueueWriter::publishWhenDue() {
    if (std::chrono::steady_clock::now() - lastPublished_ < kSpoolSyncInterval) {
        return publishFailure_;
    }
    return publish();
}

Status QueueWriter::flushToDisk() {
    if (Status published = publish(); !published.ok()) return published;
    if (!namesUnsynced_) return {};
    // Without this the server could delete a message whose ".rcv" name a power cut takes back.
    publishFailure_ = folder_.fileSystem().makeDurable(folder_.folder(WorkFolder::Folder::Rcv), {});
    if (publishFailure_.ok()) namesUnsynced_ = false;
    CutPoint::reach("names-synced");
    return publishFailure_;
}

void QueueWriter::discardUnpublished() {
    FileSystem& files = folder_.fileSystem();
    for (const Unpublished& pair : unpublished_) {
        if (!pair.ids.empty() && !removed(files, pair.ids)) continue;
        if (removed(files, pair.partial)) (void)files.unlink(pair.recipients);
    }
    unpublished_.clear();
}

Status QueueWriter::releaseIds() {
    Status first;
    for (const std::string& path : heldIds_) {
        Status released = folder_.fileSystem().unlink(path);
        if (first.ok()) first = released;
    }
    heldIds_.clear();
    return first;
}

void QueueWriter::discardPair() {
    FileSystem& files = folder_.fileSystem();
    if (message_) {
        (void)message_->close();  // its bytes are dropped with it
        message_.reset();
        (void)files.unlink(folder_.queueMessagePartialFile(mailboxIndex_, queueNumber_));
    }
    recipients_.reset();
    (void)files.remove(recipientPath_);
}
