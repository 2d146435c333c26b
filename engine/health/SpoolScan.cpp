/*
 * Counts the spool by two routes. RCV is walked through forEachWaitingPair, and each pair is
 * stat-ed for its modification time. FAILED is listed directly, keeping only regular message
 * files. A file whose stat fails is not counted.
 */
#include "engine/health/SpoolScan.h"

#include <string>
#include <vector>

#include "engine/spool/WaitingPairs.h"

namespace {

// "x.rcv" counts; ".rcv" alone, hidden names and other extensions do not.
bool isMessageFile(const std::string& name) {
    return name.size() > 4 && name[0] != '.' && (name.ends_with(".rcv") || name.ends_with(".RCV"));
}

}  // namespace

SpoolCounts scanSpool(const WorkFolder& folder) {
    SpoolCounts counts;
    FileSystem& files = folder.fileSystem();
    const std::string rcv = folder.folder(WorkFolder::Folder::Rcv) + "/";
    forEachWaitingPair(folder, [&](const std::string& name) {
        FileSystem::FileInfo info;
        // A pair whose file cannot be stat-ed adds nothing to the counts.
        if (!files.stat(rcv + name, FileSystem::Links::Follow, info).ok()) return true;
        ++counts.waiting;
        // 0 stands for none yet, so the first pair's time is always taken.
        if (counts.oldestWaiting == 0 || info.modified < counts.oldestWaiting) {
            counts.oldestWaiting = info.modified;
        }
        return true;
    });
    const std::string failedFolder = folder.folder(WorkFolder::Folder::Failed);
    std::vector<std::string> names;
    // An unlistable FAILED folder leaves failed at 0, while the waiting counts stand.
    if (!files.list(failedFolder, names).ok()) return counts;
    for (const std::string& name : names) {
        FileSystem::FileInfo info;
        if (!isMessageFile(name) ||
            !files.stat(failedFolder + "/" + name, FileSystem::Links::Follow, info).ok() ||
            info.kind != FileSystem::Kind::Regular) {
            continue;
        }
        ++counts.failed;
        if (info.modified > counts.newestFailed) counts.newestFailed = info.modified;
    }
    return counts;
}

void applySpool(const SpoolCounts& spool, UploadHealth& upload) {
    upload.waiting = spool.waiting;
    upload.oldestWaiting = spool.oldestWaiting;
    upload.failed = spool.failed;
    upload.newestFailed = spool.newestFailed;
}
