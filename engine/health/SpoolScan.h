// SpoolScan: what the spool holds now, as the health state keeps it: the pairs waiting in RCV
// with the arrival of the oldest, and the pairs filed under FAILED with the newest.
//
// Times are the message files' modification times (when the download wrote them, when the upload
// filed them). Reads the folders only; any thread, while the gateway works on them.
#pragma once

#include <cstdint>

#include "engine/files/WorkFolder.h"
#include "engine/health/HealthState.h"

struct SpoolCounts {
    int waiting = 0;
    std::int64_t oldestWaiting = 0;  // 0 when none
    int failed = 0;
    std::int64_t newestFailed = 0;  // 0 when none
};

SpoolCounts scanSpool(const WorkFolder& folder);

// Puts the spool as it is now into the upload side of a health state.
void applySpool(const SpoolCounts& spool, UploadHealth& upload);
