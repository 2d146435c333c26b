#include "engine/health/SpoolScan.h"

#include <string>
#include <vector>

#include "engine/spool/Spool.h"

namespace {

bool isMessageFile(const std::string& name) {
    return name.size() > 4 && name[0] != '.' && (name.ends_with(".rcv") || name.ends_with(".RCV"));
}

}  // namespace

SpoolCounts scanSpool(const WorkFolder& folder) {
    SpoolCounts counts;
    FileSystem& files = folder.fileSystem();
    const Spool spool(folder);
    const std::string rcv = folder.folder(WorkFolder::Folder::Rcv) + "/";
    for (const std::string& name : spool.waitingMessages()) {
        FileSystem::FileInfo info;
        if (!spool.isWaiting(name) ||
            !files.stat(rcv + name, FileSystem::Links::Follow, info).ok()) {
            continue;
        }
        ++counts.waiting;
        if (counts.oldestWaiting == 0 || info.modified < counts.oldestWaiting) {
            counts.oldestWaiting = info.modified;
        }
    }
    const std::string failedFolder = folder.folder(WorkFolder::Folder::Failed);
    std::vector<std::string> names;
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
