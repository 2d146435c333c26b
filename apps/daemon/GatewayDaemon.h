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
// It tells systemd (when started by it) that it is ready once the first schedule is armed, keeps
// a status line there ("next download 12:30, 3 waiting, 1 mailbox failing"), pings the watchdog
// from the loop (so a stuck loop is restarted) and says when it reloads and stops. Asked with
// openMetrics(), it serves its health as Prometheus metrics. Lines go to the journal as entries
// of their own when standard output is the journal.
//
// Threads: run() on the main thread, which becomes the user-interface thread of run control;
// signal() from any thread (the signal watcher's).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "apps/daemon/DaemonHost.h"
#include "apps/daemon/EventLoop.h"
#include "apps/daemon/MetricsServer.h"
#include "apps/daemon/ServiceNotifier.h"
#include "engine/control/Gateway.h"
#include "engine/files/WorkFolder.h"
#include "engine/health/HealthState.h"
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

    // Where the status line and the metrics take the gateway's health from; called on the loop's
    // and the metrics server's threads. Set before run(); without it the health is empty.
    void setHealthSource(std::function<HealthState()> source) { healthSource_ = std::move(source); }
    // Serves the metrics on `address` from now on; false with the reason in `error`.
    bool openMetrics(const MetricsAddress& address, std::string& error);

    int run();
    void signal(int signalNumber);

private:
    void start();
    // After the run's state changed: ends the loop or starts again when a signal asked for it.
    void afterStateChange();
    RunControl& runControl() { return gateway_.runControl(); }
    void onTimer(int id);
    HealthState health() const;
    std::string statusText();
    // Tells systemd the run is ready once its schedule is armed, and arms the service's own timer.
    void reportReady();

    const WorkFolder folder_;
    EventLoop loop_;
    DaemonHost host_;
    SystemClock clock_;
    ActivityLog log_;
    Gateway gateway_;
    ServiceNotifier notifier_;
    std::function<HealthState()> healthSource_;
    std::unique_ptr<MetricsServer> metrics_;

    // Touched on the loop's thread only.
    bool quitting_ = false;
    bool restarting_ = false;
    int exitStatus_ = kStopped;
    bool ready_ = false;
};
