// QueueWriter: writes the queue pairs of one mailbox's download session into RCV.
//
// A pair is "<mailbox>-<number>.rcp" (the upper-cased sender, then one local recipient per line)
// and "<mailbox>-<number>.rcv" (the message text as received, CR LF line ends kept, then a
// warning for a message that was not downloaded whole); both are stored through the text-mode
// translation. The recipient file is complete and closed before the message file exists, and the
// message file is written under another name and renamed to ".rcv" only when complete, so an
// upload pass never sees half a pair. A queue number whose pair still waits in RCV is skipped, so
// a waiting message is never overwritten. The duplicate-store keys of a pair are written beside
// it (PairIds) before its message file appears, and stay until the session has stored them
// (releaseIds).
// Every file goes through the work folder's FileSystem. One writer per session, on the POP3
// worker thread.
#pragma once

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

    // Closes the recipient file, then completes the message file (begun now when beginMessage
    // was not called): the text, then for a skipped message the warning banner and its reason.
    // Unless `ids` is empty, its file is written once
    // the message file is complete and before that file takes its ".rcv" name. An I/O error when
    // the recipient file could not be completed (naming it), the ids file cannot be written
    // (naming it) or the message file cannot be created, fully written or renamed (naming its
    // ".rcv" name, under which nothing is then left). On a failure the ids file is removed
    // before the message file's temporary name, so that an ids file whose message file is
    // nowhere in progress always belongs to a complete pair.
    Status finishPair(std::string_view messageText, Warning warning, const PairIds& ids = {});

    // Removes the ids files of the pairs completed since the last release: once the stores hold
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

    // Waits until every queue file this writer completed since the last flush, and their names in
    // RCV, are on the disk, in one sync of the file system that holds RCV; used before QUIT, when
    // the server really deletes. The failure names RCV. Nothing to do when nothing was written.
    Status flushToDisk();

    // The text appended to a skipped message's file.
    static std::string warningText(Warning warning);

private:
    WorkFolder folder_;
    Spool spool_;
    int mailboxIndex_;
    int queueNumber_ = 0;
    std::string recipientPath_;
    std::string messagePath_;
    std::string idsPath_;               // empty while the current pair has no ids file
    std::vector<std::string> heldIds_;  // of the completed pairs, until releaseIds
    std::unique_ptr<TextFileWriter> recipients_;
    std::unique_ptr<TextFileWriter> message_;  // the message file while it is being written
    bool written_ = false;                     // a file was completed since the last flush
};
