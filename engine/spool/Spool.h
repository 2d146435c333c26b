// Spool: the work folder's spool folders, its queue counter rxnumber.cnt, and the pairs waiting
// in RCV.
//
// The POP3 worker draws queue numbers (1..9998, then 1 again), the run creates the folders at
// Start and the SMTP worker lists the waiting messages and moves each sent or refused pair on.
// Nothing is cached, every call reads and writes the files again, all through the work folder's
// FileSystem. The counter is used by the POP3 worker thread only; createFolders runs on the
// user-interface thread; the listing and the moves run on the SMTP worker thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

class Spool {
public:
    static constexpr int kFirstQueueNumber = 1;
    static constexpr int kLastQueueNumber = 9998;

    explicit Spool(WorkFolder folder);

    // Creates RCV, XMT, FAILED, LOGS and UIDL in that order; existing folders and failures are
    // ignored (a folder that is missing shows when its first file cannot be written).
    void createFolders() const;

    // Reads the last number from rxnumber.cnt (as "%d" reads it; missing, unreadable or no
    // number counts as 0), adds one, restarts at 1 past 9998 or below 1, and sets `number` to
    // it. Then writes the new number back; the Status is that write's. `number` is set even when
    // the write failed: the same number then comes again at the next call.
    Status NextQueueNumber(int& number) const;

    // The names of the message files waiting in RCV: "<base>.rcv", hidden names left out, in the
    // order the folder lists them. None when RCV cannot be read.
    std::vector<std::string> waitingMessages() const;
    // True while RCV/`name` is a regular file (the pass may have moved it on meanwhile).
    bool isWaiting(const std::string& name) const;

    // Moves the pair `baseName` from RCV into `target` (XMT or FAILED), the message file first.
    // A file of the same name already there is replaced. Each file is moved on its own: the
    // Status is the first move that failed, and that file stays in RCV.
    Status movePair(std::string_view baseName, WorkFolder::Folder target) const;

    // What a pair that was filed but could not be moved is marked with: ".sent" for XMT, ".failed"
    // for FAILED.
    static std::string_view filedMark(WorkFolder::Folder target);
    // For a pair that belongs in `target` but could not be moved there: renames each of its files
    // still in RCV to its own name followed by filedMark(target), within RCV, so that it no longer
    // waits (the rename that is left when the target folder cannot be written). The Status is the
    // first rename that failed; a file that is already gone counts as done.
    Status markPairFiled(std::string_view baseName, WorkFolder::Folder target) const;

private:
    WorkFolder folder_;
};
