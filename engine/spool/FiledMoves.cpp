#include "engine/spool/FiledMoves.h"

#include "platform/CutPoint.h"

FiledMoves::FiledMoves(WorkFolder folder) : folder_(std::move(folder)) {}

void FiledMoves::moved(WorkFolder::Folder other) {
    if (!toXmt_ && !toFailed_) firstUnsynced_ = std::chrono::steady_clock::now();
    (other == WorkFolder::Folder::Xmt ? toXmt_ : toFailed_) = true;
}

Status FiledMoves::syncWhenDue() {
    if (!toXmt_ && !toFailed_) return {};
    if (std::chrono::steady_clock::now() - firstUnsynced_ < std::chrono::seconds(1)) return {};
    return sync();
}

Status FiledMoves::sync() {
    if (!toXmt_ && !toFailed_) return {};
    FileSystem& files = folder_.fileSystem();
    const std::string rcv = folder_.folder(WorkFolder::Folder::Rcv);
    // Where one sync covers the file system, the names in RCV's sync are all there is to it;
    // else each folder a pair went to takes its own.
    Status synced = files.makeDurable(rcv, {});
    if (synced.ok() && files.durabilityOf(rcv).way == FileSystem::Durability::Way::SyncEachFile) {
        if (toXmt_) synced = files.makeDurable(folder_.folder(WorkFolder::Folder::Xmt), {});
        if (synced.ok() && toFailed_) {
            synced = files.makeDurable(folder_.folder(WorkFolder::Folder::Failed), {});
        }
    }
    if (synced.ok()) toXmt_ = toFailed_ = false;
    CutPoint::reach("moves-synced");
    return synced;
}
