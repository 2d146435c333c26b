// SignalHandover: signals that arrive while the daemon is being built wait here and are handed to
// it, in their order, once it exists; later ones go to it at once.
//
// Threads: signal() on the signal watcher's thread, attach() on the main thread, once. The daemon
// must outlive the handover's use.
#pragma once

#include <vector>

#include "apps/daemon/GatewayDaemon.h"
#include "platform/Mutex.h"

class SignalHandover {
public:
    void signal(int signalNumber) EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (daemon_) {
            daemon_->signal(signalNumber);
        } else {
            early_.push_back(signalNumber);
        }
    }

    void attach(GatewayDaemon& daemon) EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        daemon_ = &daemon;
        for (int signalNumber : early_) daemon.signal(signalNumber);
        early_.clear();
    }

private:
    Mutex mutex_;
    GatewayDaemon* daemon_ GUARDED_BY(mutex_) = nullptr;
    std::vector<int> early_ GUARDED_BY(mutex_);
};
