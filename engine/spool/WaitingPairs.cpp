#include "engine/spool/WaitingPairs.h"

#include <mutex>
#include <set>
#include <vector>

#include "engine/spool/Spool.h"

namespace {
// The message paths given to skipWaitingPair, for the life of the process.
std::mutex skippedMutex;
std::set<std::string> skippedPaths;

std::string rcvPath(const WorkFolder& folder, const std::string& fileName) {
    return folder.folder(WorkFolder::Folder::Rcv) + "/" + fileName;
}

bool skipped(const WorkFolder& folder, const std::string& fileName) {
    std::lock_guard lock(skippedMutex);
    return skippedPaths.contains(rcvPath(folder, fileName));
}
}  // namespace

void skipWaitingPair(const WorkFolder& folder, const std::string& fileName) {
    std::lock_guard lock(skippedMutex);
    skippedPaths.insert(rcvPath(folder, fileName));
}

void forEachWaitingPair(const WorkFolder& folder,
                        const std::function<bool(const std::string& fileName)>& visit) {
    const Spool spool(folder);
    const std::vector<std::string> names = spool.waitingMessages();
    for (const std::string& name : names) {
        if (!spool.isWaiting(name) || skipped(folder, name)) continue;
        if (!visit(name)) break;
    }
}
