/*
 * Blocks the watched signals and collects them with sigwait on a dedicated thread, calling
 * onSignal_ for each until the destructor wakes it with SIGUSR2.
 */
#include "apps/daemon/SignalWatcher.h"

#include <pthread.h>

namespace {
// Sent by the destructor to end the watcher's wait; never handed on.
constexpr int kWake = SIGUSR2;

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, kWake}) sigaddset(&set, signal);
    return set;
}
}  // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    sigset_t set = watchedSignals();
    // previous_ keeps the caller's mask so the destructor can restore it after the thread ends.
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    thread_ = std::thread([this] {
        sigset_t waitFor = watchedSignals();
        for (;;) {
            int signal = 0;
            // A failed wait is retried rather than ending the thread.
            if (sigwait(&waitFor, &signal) != 0) continue;
            if (signal == kWake) return;
            onSignal_(signal);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    // kWake is blocked in the thread too, so sigwait takes it and the loop returns.
    pthread_kill(thread_.native_handle(), kWake);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
