/*
 * Walks the spool's waiting messages in the order listed, checking each again just before its
 * visit; a visit that returns false ends the walk.
 */
#include "engine/flow/WaitingPairs.h"

#include <vector>

#include "engine/spool/Spool.h"

void forEachWaitingPair(const WorkFolder& folder,
                        const std::function<bool(const std::string& fileName)>& visit) {
    const Spool spool(folder);
    const std::vector<std::string> names = spool.waitingMessages();
    for (const std::string& name : names) {
        if (!spool.isWaiting(name)) continue;
        if (!visit(name)) break;
    }
}

int countWaitingPairs(const WorkFolder& folder) {
    int count = 0;
    // Counts only the names that are still waiting when checked.
    forEachWaitingPair(folder, [&count](const std::string&) {
        ++count;
        return true;
    });
    return count;
}
