/*
 * Runs one round over every mailbox slot of the configuration. The downloads are bracketed by the
 * round's start and end calls, even when the round stops early.
 */
#include "engine/control/DownloadRound.h"

void downloadEveryActiveMailbox(GatewayWorkers& workers, const ConfigRecord& config,
                                const std::function<bool()>& stopRequested) {
    workers.downloadRoundStarted();
    for (std::size_t slot = 0; slot < ConfigRecord::kSlots; ++slot) {
        if (!config.mailbox(slot).isActive()) continue;
        workers.downloadMailbox(static_cast<int>(slot));
        if (stopRequested()) break;
    }
    workers.downloadRoundEnded();
}
