// QueueWriter: writes the queue pairs of one mailbox's download session into RCV.
//
// A pair is "<mailbox>-<number>.rcp" (the upper-cased sender, then one local recipient per line)
// and "<mailbox>-<number>.rcv" (the message text as received, CR LF line ends kept, then a
// warning for a message that was not downloaded whole); both are stored through the text-mode
// translation. The recipient file is complete and closed before the message file exists, and the
// message file is written under a temporary name (".partial"). A finished pair is published, its
// message file renamed to ".rcv", only once its files are on the disk: a pair that an upload pass
// can see has all its bytes there, even after a power cut, which may keep a rename and lose the
// bytes renamed. Pairs are published in batches (publishWhenDue, at most one sync a second) and
// all at the end of the session (flushToDisk). A queue number whose pair still waits in RCV is
// skipped, so a waiting message is never overwritten. The duplicate-store keys of a pair are
// written beside it (PairIds) before it is published, and stay until the session has stored them
// (releaseIds).
// Every file goes through the work folder's FileSystem. One writer per session, on the POP3
// worker thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/Status.h"
#include "engine/files/TextFileWriter.h"
#include "engine/files/WorkFolder.h"
#include "engine/spool/PairIds.h"
#include "engine/spool/Spool.h"

// The sender written for a message without a usable From mailbox (upper-cased like any other
// sender). It is a valid address under a reserved domain, so it names no real mailbox.
inline constexpr std::string_view noSenderAddress = "no-sender@velquorin.invalid";

class QueueWriter {
public:
    // Why a message was queued from its header only.
    enum class Warning { None, RefusedSender, OverSizeLimit };

    QueueWriter(WorkFolder folder, int mailboxIndex);

    // Draws a queue number, skipping those whose pair (or recipient file) still waits in RCV,
    // creates the recipient file and writes the sender line. A sender holding a control character
    // is written as the upper-cased noSenderAddress, so it cannot add lines. An I/O error naming
    // the recipient file when it cannot be created, even after deleting a file of that name, or
    // when no number is free (EEXIST). A drawn number stays used.
    Status beginPair(std::string_view sender);

    // Writes one recipient line. A text holding a control character (CR, LF, NUL, ...) is
    // refused and nothing is written: it could inject further recipients. False also once a write
    // to the file failed; finishPair then reports it.
    [[nodiscard]] bool addRecipient(std::string_view address);

    // Starts the current pair's message file under its temporary name, so that a message can be
    // written to it piece by piece while it arrives, before its recipients are known. The I/O
    // error of the create, named as the message file.
    Status beginMessage();
    // Writes the next piece of the message text to the file beginMessage started. A failure shows
    // when the pair is finished.
    void writeMessage(std::string_view piece);

    // Closes the recipient file, then completes the message file under its temporary name
    // (begun now when beginMessage was not called): the text, then for a skipped message the
    // warning banner and its reason. Unless `ids` is empty, its file is written once the message
    // file is complete. The pair waits then to be published. An I/O error when the recipient
    // file could not be completed (naming it), the ids file cannot be written (naming it) or the
    // message file cannot be created or fully written (naming its ".rcv" name, under which
    // nothing is then left). On a failure the ids file is removed before the message file's
    // temporary name, so that an ids file always has its pair's message file beside it, under
    // one name or the other.
    Status finishPair(std::string_view messageText, Warning warning, const PairIds& ids = {});

    // Publishes the finished pairs when a second has passed since the last publication: their
    // files are made durable in one step, then their message files take their ".rcv" names. The
    // failure names RCV or the message file that kept its temporary name; it stays, so that
    // flushToDisk reports it too.
    Status publishWhenDue();

    // Publishes every finished pair and waits until the names in RCV are on the disk too; used
    // before QUIT, when the server really deletes. Nothing to do when nothing was written. The
    // failure of this or of an earlier publication.
    Status flushToDisk();

    // Removes the pairs finished but not published (their ids file first, then the message
    // file, then the recipient file): their messages stay on the server. Should that fail, the
    // next session's recovery removes them.
    void discardUnpublished();

    // Removes the ids files of the pairs published since the last release: once the stores hold
    // their keys on the disk, or when the session's keys are to be forgotten. The first failure;
    // a file left behind is released by the next session's recovery.
    Status releaseIds();

    // Removes what there is of the current pair (its message file under its temporary name, then
    // its recipient file), so that no half pair stays behind when the pair cannot be finished.
    // Should that fail, the next session's recovery removes it.
    void discardPair();

    int queueNumber() const { return queueNumber_; }
    // The paths of the current pair.
    const std::string& recipientFile() const { return recipientPath_; }
    const std::string& messageFile() const { return messagePath_; }

    // The text appended to a skipped message's file.
    static std::string warningText(Warning warning);

private:
    // A finished pair waiting for its publication.
    struct Unpublished {
        std::string recipients;
        std::string partial;  // the message file's temporary name
        std::string message;  // its ".rcv" name
        std::string ids;      // empty when the pair has no ids file
    };
    Status publish();

    WorkFolder folder_;
    Spool spool_;
    int mailboxIndex_;
    int queueNumber_ = 0;
    std::string recipientPath_;
    std::string messagePath_;
    std::string idsPath_;               // empty while the current pair has no ids file
    std::vector<std::string> heldIds_;  // of the published pairs, until releaseIds
    std::unique_ptr<TextFileWriter> recipients_;
    std::unique_ptr<TextFileWriter> message_;  // the message file while it is being written
    std::vector<Unpublished> unpublished_;
    std::chrono::steady_clock::time_point lastPublished_ = std::chrono::steady_clock::now();
    bool namesUnsynced_ = false;  // pairs were published since the last sync of RCV's names
    Status publishFailure_;       // the first publication that failed: nothing is published after
};
