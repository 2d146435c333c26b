// Spool: the work folder's spool folders and its queue counter, rxnumber.cnt.
//
// The POP3 worker draws queue numbers (1..9998, then 1 again) and the run creates the folders at
// Start; nothing is cached, every call reads and writes the files again. The counter is used by
// the POP3 worker thread only; createFolders runs on the user-interface thread.
#pragma once

#include "engine/files/WorkFolder.h"

class Spool {
public:
    static constexpr int kFirstQueueNumber = 1;
    static constexpr int kLastQueueNumber = 9998;

    explicit Spool(WorkFolder folder);

    const WorkFolder& folder() const { return folder_; }

    // Creates RCV, XMT, FAILED, LOGS and UIDL in that order; existing folders and failures are
    // ignored.
    void createFolders() const;

    // Reads the last number from rxnumber.cnt (as "%d" reads it; missing, unreadable or no
    // number counts as 0), adds one, restarts at 1 past 9998 or below 1, writes the new number
    // back (a failed write is ignored, so the same number comes again) and returns it.
    int NextQueueNumber() const;

private:
    WorkFolder folder_;
};
