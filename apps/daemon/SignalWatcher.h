// SignalWatcher: hands SIGTERM, SIGINT and SIGHUP to an ordinary function on a thread of its
// own, so that no work happens in a signal handler.
//
// The constructor blocks the three signals in the calling thread, and so in every thread created
// from it afterwards: construct it in main before any other thread starts. `onSignal` runs on the
// watcher's thread with the signal number, one signal at a time. The destructor ends the thread
// and restores the signal mask.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

class SignalWatcher {
public:
    explicit SignalWatcher(std::function<void(int)> onSignal);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    std::function<void(int)> onSignal_;
    sigset_t previous_{};
    std::thread thread_;
};
