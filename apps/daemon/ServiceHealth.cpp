#include "apps/daemon/ServiceHealth.h"

#include "engine/health/HealthStateFile.h"
#include "engine/health/SpoolScan.h"

HealthState serviceHealth(const WorkFolder& folder) {
    HealthState health;
    (void)HealthStateFile::load(folder, health);  // see the header: the spool is shown either way
    const SpoolCounts spool = scanSpool(folder);
    health.upload.waiting = spool.waiting;
    health.upload.oldestWaiting = spool.oldestWaiting;
    health.upload.failed = spool.failed;
    health.upload.newestFailed = spool.newestFailed;
    return health;
}
