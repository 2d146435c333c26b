// OnceRun: `velquorind --once`: one download of every enabled mailbox, then one upload pass over
// the queue, then the result as an exit status, for scripts and timers.
//
// The gateway is the program's Gateway, as in the service. The run downloads with the POP3 worker's
// own function (downloadEveryActiveMailbox), uploads with the gateway's workers, counts the pairs
// left with the upload's own scan of RCV (countWaitingPairs) and its errors (uploadErrors), and
// reports through the given host and the work folder's daily logs exactly as a scheduled run does
// ("Start downloading", each session's steps, "Finished downloading" or "Finished downloading with
// error(s)", then the upload's steps).
//
// Threads: run() on one thread; requestStop() from any other (a signal), which ends the run after
// the message or pair in hand.
#pragma once

#include "engine/control/Gateway.h"
#include "engine/control/GatewayHost.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"

class OnceRun {
public:
    static constexpr int kDone = 0;  // every mailbox downloaded, the queue delivered
    // A download error, pairs still waiting in RCV, or a pair the upload could not file.
    static constexpr int kIncomplete = 1;
    static constexpr int kNoConfiguration = 2;

    OnceRun(WorkFolder folder, GatewayHost& host, const Clock& clock);

    int run();
    void requestStop() { gateway_.state().running = 0; }

private:
    GatewayHost& host_;
    ActivityLog log_;
    Gateway gateway_;
};
