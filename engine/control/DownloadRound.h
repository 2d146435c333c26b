// DownloadRound: one download of every active mailbox, the body of the POP3 worker and of the
// one-shot run.
//
// Called on the thread that downloads (the POP3 worker, or the one-shot run's own).
#pragma once

#include <functional>

#include "engine/config/ConfigRecord.h"
#include "engine/control/GatewayWorkers.h"

// Calls workers.downloadMailbox for each active mailbox slot of `config`, 0 to 127 in order, and
// ends early when `stopRequested` says so after a mailbox (so the first one always goes ahead).
void downloadEveryActiveMailbox(GatewayWorkers& workers, const ConfigRecord& config,
                                const std::function<bool()>& stopRequested);
