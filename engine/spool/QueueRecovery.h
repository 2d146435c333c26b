// QueueRecovery: puts right what a download session killed in the middle, or cut off by a power
// failure, left in RCV, before the next session of the same mailbox queues anything.
//
// Only the files of one mailbox index ("<index>-<number>.*") are looked at, as only that
// mailbox's session writes them. A pair is complete once its message file has left its
// temporary name and is found in RCV, XMT or FAILED (an upload pass may have moved it on): an ids
// file still beside such a pair holds keys the stores may lack, and the session stores them
// before it releases the file. What a kill leaves of a pair that never became complete is
// removed: the message file under its temporary name (".partial"), the pair's ids file (first),
// and a recipient file whose message file is nowhere and which has no other file of its name in
// RCV. A pair in RCV whose ids file or own files are empty, all NUL bytes or unreadable is what
// a power cut leaves of a session that never made its files durable (a spool written by an
// earlier version, which renamed before it synced): its message is still on the server, so the
// pair is removed too, ids file first, and the mailbox goes on. One file of a pair alone in RCV
// whose other file is in XMT or FAILED, written with it, is what a cut left of an upload's move
// (the message file goes first, but a file system may keep the later rename alone): it follows.
// Runs on the POP3 worker thread; the upload pass may move pairs meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"
#include "engine/spool/PairIds.h"

class QueueRecovery {
public:
    struct Pending {
        std::string baseName;
        PairIds ids;
    };
    struct Result {
        // Complete pairs whose keys may be missing from the stores.
        std::vector<Pending> pending;
        // The files removed, by path.
        std::vector<std::string> removed;
        // The damaged pairs' files removed, by path, each with what was wrong with its pair.
        struct Damaged {
            std::string path;
            std::string why;
        };
        std::vector<Damaged> damaged;
        // The files of pairs that followed the pair's other file to XMT or FAILED.
        struct Moved {
            std::string from;
            std::string to;
        };
        std::vector<Moved> moved;
        // Why RCV could not be listed or a damaged pair not removed; the stores cannot be
        // trusted then.
        Status failure;
    };

    QueueRecovery(WorkFolder folder, int mailboxIndex);

    // Lists RCV once, removes what was half written and reads the ids of the complete pairs.
    Result scan() const;
    // Removes a complete pair's ids file once the stores hold its keys.
    Status release(std::string_view baseName) const;

private:
    bool exists(const std::string& path) const;
    // The message file of `baseName` in RCV, XMT or FAILED.
    bool messageFileExists(std::string_view baseName) const;
    // Removes `path`, noting it; true when it is gone.
    bool remove(const std::string& path, Result& result) const;
    // What is wrong with a complete pair in RCV whose ids file stayed: empty when nothing is and
    // `ids` were read.
    std::string damageOf(std::string_view baseName, PairIds& ids) const;
    // How far apart, in seconds, the times the two files of one pair were last written may be.
    static constexpr std::int64_t kPairWrittenWithin = 3600;
    // Moves the file of a pair left alone in RCV to the pair's other file in XMT or FAILED,
    // when there is one written with it; false (with the failure in `result`) when it cannot be
    // moved.
    bool finishMove(const std::string& baseName, WorkFolder::QueueFile left, Result& result) const;
    // Removes a damaged pair's files in RCV, ids file first; false when one stays.
    bool removeDamaged(std::string_view baseName, const std::string& why, Result& result) const;

    WorkFolder folder_;
    int mailboxIndex_;
};
