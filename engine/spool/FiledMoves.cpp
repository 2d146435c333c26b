#include "engine/spool/FiledMoves.h"

#include "engine/spool/SpoolSyncInterval.h"

#include "platform/CutPoint.h"

FiledMoves::FiledMoves(WorkFolder folder) : folder_(std::move(folder)) {}

void FiledMoves::moved(WorkFolder::Folder other) {
    if (!toXmt_ && !toFailed_) firstUnsynced_ = std::chrono::steady_clock::now();
    (other == WorkFolder::Folder::Xmt ? toXmt_ : toFailed_) = true;
}

Status FiledMoves::syncWhenDue() {
    if (!toXmt_ && !toFailed_) return {};
    if (std::chrono::steady_clock::now() - firstUnsynced_ < kSpoolSyncInterval) return {};
    return sync();
}

Status FiledMoves::sync() {
    if (!toXmt_ && !toFailed_) return {};
    FileSystem& files = folder_.fileSystem();
    // Each folder a pair went to is synced, not RCV, which the download session syncs: a lost
    // write is told once to each folder synced, and so is heard by both sides.
    const std::string rcv = folder_.folder(WorkFolder::Folder::Rcv);
    Status synced;
    if (toXmt_) synced = files.makeMoveDurable(rcv, folder_.folder(WorkFolder::Folder::Xmt));
    if (synced.ok() && toFailed_) {
        synced = files.makeMoveDurable(rcv, folder_.folder(WorkFolder::Folder::Failed));
    }
    if (synced.ok()) toXmt_ = toFailed_ = false;
    CutPoint::reach("moves-synced");
    return synced;
}
