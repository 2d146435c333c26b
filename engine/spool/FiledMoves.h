// FiledMoves: makes the moves of pairs between RCV and XMT or FAILED durable in batches.
//
// A move is a rename, and a rename not yet on the disk is undone by a power cut: a pair moved
// to XMT would come back to RCV and be delivered a second time. One sync per move would cost a
// pass dearly; one sync a second, and one at the end of the pass, bounds what a cut can deliver
// again to the pairs moved in the last second. One per upload pass, on its thread; requeue
// uses it too, for its moves from FAILED back to RCV.
#pragma once

#include <chrono>

#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"

class FiledMoves {
public:
    explicit FiledMoves(WorkFolder folder);

    // Notes that a pair moved between RCV and `other` (XMT or FAILED), either way.
    void moved(WorkFolder::Folder other);
    // Makes the moves durable when a second has passed since the first one not yet durable.
    Status syncWhenDue();
    // Makes the moves durable now; nothing to do when there are none. The failure names the
    // folder that could not be synced.
    Status sync();

private:
    WorkFolder folder_;
    bool toXmt_ = false;
    bool toFailed_ = false;
    std::chrono::steady_clock::time_point firstUnsynced_;
};
