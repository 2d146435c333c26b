// PrepareRun: what every run does first, whichever program starts it (the desktop's and the
// service's Start, `velquorind --once`): the spool's folders made and their disk watched for lost
// writes (logged, with the file system, where each file is synced on its own), the settings an
// earlier version kept in files of its own moved into today's (once; a failure is logged and the
// older files are read where they are meanwhile), and the configuration read. Called on the host's
// user-interface thread while the gateway holds the work folder.
#pragma once

#include "engine/config/ConfigRecord.h"
#include "engine/files/Status.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"

// The configuration in `config`; its Status as loadConfig gives it (`config` all zero then).
Status prepareRun(const WorkFolder& folder, ActivityLog& log, ConfigRecord& config);
