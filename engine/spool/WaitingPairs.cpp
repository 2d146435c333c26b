/*
 * Lists the message files waiting in RCV through Spool, leaving out those in a process-wide skip
 * set. skipWaitingPair adds an RCV path to that set under its mutex. forEachWaitingPair reads the
 * names once, then checks each one just before its visit.
 */
#include "engine/spool/WaitingPairs.h"

#include <set>
#include <vector>

#include "engine/spool/Spool.h"
#include "platform/Mutex.h"

namespace {
// The message paths given to skipWaitingPair, for the life of the process.
Mutex skippedMutex;
std::set<std::string> skippedPaths GUARDED_BY(skippedMutex);

std::string rcvPath(const WorkFolder& folder, const std::string& fileName) {
    return folder.folder(WorkFolder::Folder::Rcv) + "/" + fileName;
}

bool skipped(const WorkFolder& folder, const std::string& fileName) {
    MutexLock lock(skippedMutex);
    return skippedPaths.contains(rcvPath(folder, fileName));
}
}  // namespace

void skipWaitingPair(const WorkFolder& folder, const std::string& fileName) {
    MutexLock lock(skippedMutex);
    skippedPaths.insert(rcvPath(folder, fileName));
}

void forEachWaitingPair(const WorkFolder& folder,
                        const std::function<bool(const std::string& fileName)>& visit) {
    const Spool spool(folder);
    const std::vector<std::string> names = spool.waitingMessages();
    for (const std::string& name : names) {
        // A name moved away after the listing, or skipped meanwhile, is passed over and the walk
        // goes on.
        if (!spool.isWaiting(name) || skipped(folder, name)) continue;
        if (!visit(name)) break;
    }
}
