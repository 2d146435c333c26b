// GatewayDaemon: the gateway as a service: the program's Gateway hosted on the daemon's own event
// loop, with a DaemonHost for its output.
//
// run() starts a run at once, as the desktop program does when it finds a configuration, and
// returns when a stop asked for by signal() has completed. SIGTERM and SIGINT stop the run as the
// Stop button does, with its question about a transfer in progress answered Yes: the workers are
// asked to end after the message or pair in hand, their connections are aborted when they have
// not ended after 60 s, and a dial-up connection is hung up. SIGHUP stops the same way and starts
// again, so the configuration is read anew. Exit status: 0 after a stop, 2 when there is no
// usable configuration (at the start or at a restart).
//
// Threads: run() on the main thread, which becomes the user-interface thread of run control;
// signal() from any thread (the signal watcher's).
#pragma once

#include <memory>
#include <ostream>

#include "apps/daemon/DaemonHost.h"
#include "apps/daemon/EventLoop.h"
#include "engine/control/Gateway.h"
#include "engine/files/WorkFolder.h"
#include "engine/log/ActivityLog.h"
#include "platform/SystemClock.h"

class GatewayDaemon {
public:
    static constexpr int kStopped = 0;
    static constexpr int kNoConfiguration = 2;

    GatewayDaemon(WorkFolder folder, std::ostream& out);
    ~GatewayDaemon();
    GatewayDaemon(const GatewayDaemon&) = delete;
    GatewayDaemon& operator=(const GatewayDaemon&) = delete;

    int run();
    void signal(int signalNumber);

private:
    void start();
    // After the run's state changed: ends the loop or starts again when a signal asked for it.
    void afterStateChange();
    RunControl& runControl() { return gateway_.runControl(); }

    const WorkFolder folder_;
    EventLoop loop_;
    DaemonHost host_;
    SystemClock clock_;
    ActivityLog log_;
    Gateway gateway_;

    // Touched on the loop's thread only.
    bool quitting_ = false;
    bool restarting_ = false;
    int exitStatus_ = kStopped;
};
