// QueueRecovery: puts right what a download session killed in the middle left in RCV, before the
// next session of the same mailbox queues anything.
//
// Only the files of one mailbox index ("<index>-<number>.*") are looked at, as only that
// mailbox's session writes them. A pair is complete once its message file has left its
// temporary name and is found in RCV, XMT or FAILED (an upload pass may have moved it on): an ids
// file still beside such a pair holds keys the stores may lack, and the session stores them
// before it releases the file. What a kill leaves of a pair that never became complete is
// removed: the message file under its temporary name (".partial"), the pair's ids file (first),
// and a recipient file whose message file is nowhere and which has no other file of its name in
// RCV. Runs on the POP3 worker thread; the upload pass may move pairs meanwhile.
#pragma once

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
        // Why RCV or an ids file could not be read; the stores cannot be trusted then.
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

    WorkFolder folder_;
    int mailboxIndex_;
};
