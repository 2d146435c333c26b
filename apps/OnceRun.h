// OnceRun: `velquorind --once`: one download of every enabled mailbox, then one upload pass over
// the queue, then the result as an exit status, for scripts and timers.
//
// Reports through the given window and the work folder's daily logs exactly as a scheduled run
// does ("Start downloading", each session's steps, "Finished downloading" or "Finished
// downloading with error(s)", then the upload's steps). `running` may be cleared from another
// thread (a signal) to end early after the step in hand. Runs on the calling thread.
#pragma once

#include <atomic>

#include "engine/GatewayWindow.h"
#include "engine/WorkFolder.h"
#include "platform/Clock.h"
#include "protocol/VqTlsOptions.h"

class OnceRun {
public:
    static constexpr int kDone = 0;         // every mailbox downloaded, the queue delivered
    static constexpr int kIncomplete = 1;   // a download error, or pairs still waiting in RCV
    static constexpr int kNoConfiguration = 2;

    static int run(const WorkFolder& folder, GatewayWindow& window, const Clock& clock,
                   std::atomic<bool>& running, const VqTlsOptions& tls = {});
};
