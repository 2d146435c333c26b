#include "apps/daemon/ServiceHealth.h"

#include "engine/health/HealthStateFile.h"
#include "engine/health/SpoolScan.h"

HealthState serviceHealth(const WorkFolder& folder) {
    HealthState health;
    (void)HealthStateFile::load(folder, health);  // see the header: the spool is shown either way
    applySpool(scanSpool(folder), health.upload);
    return health;
}
