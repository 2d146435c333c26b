#include "apps/daemon/ServiceHealth.h"

#include <sys/stat.h>

#include <string>

#include "engine/flow/WaitingPairs.h"

HealthState serviceHealth(const WorkFolder& folder) {
    HealthState health;
    UploadHealth& upload = health.upload;
    forEachWaitingPair(folder, [&](const std::string& fileName) {
        ++upload.waiting;
        // A pair's message file is complete when it gets its name, so its time is the arrival.
        struct stat file {};
        const std::string path =
            folder.queueFile(WorkFolder::Folder::Rcv, fileName.substr(0, fileName.size() - 4),
                             WorkFolder::QueueFile::Message);
        if (::stat(path.c_str(), &file) == 0 &&
            (upload.oldestWaiting == 0 || file.st_mtime < upload.oldestWaiting)) {
            upload.oldestWaiting = file.st_mtime;
        }
        return true;
    });
    return health;
}
