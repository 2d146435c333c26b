// RunControl: the gateway's schedule, its two worker threads and the stopping of a run.
//
// Turns the Start/Stop and Download Now buttons and five timers into runs: Start loads the
// configuration and arms the schedule tick (Timer::Schedule, 2 s) and the upload restart
// (Timer::Upload, 10 s); a tick that finds the next download due obtains the connection as
// configured (dial, wait for one made by hand, or nothing on a LAN) and Message::Connected starts
// the POP3 worker, which downloads every active mailbox (downloadEveryActiveMailbox) and schedules
// the next download after the check interval, or the retry interval after an error; the upload
// restart starts the SMTP worker (GatewayWorkers::uploadSpool) 10 s after each pass ended. Stop
// asks first while a worker runs, then waits for both workers; after 60 s (Timer::StopTimeout) it
// aborts their open connections and gives them up, and they end by themselves. The host is told
// when a run has started and when it has stopped.
//
// The host (the Qt main window or a headless daemon) implements GatewayHost and, on its own
// user-interface thread, calls the button operations, onTimer when an armed timer fires and
// onMessage for every message posted through GatewayHost::postMessage. Timers are one-shot in use:
// each handler kills its timer first.
//
// Threads: every public operation is called on the user-interface thread. The workers run on
// threads of their own and, at their end, update the schedule under this object's lock, arming
// timers and posting to the host from their thread. The lock is never held while the user is asked
// a question. The host, log, clock and dial-up connection must outlive this object; the destructor
// gives up any worker still running (aborting its connection) and waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "engine/control/DialupConnection.h"
#include "engine/control/GatewayHost.h"
#include "engine/control/GatewayState.h"
#include "engine/control/GatewayWorkers.h"
#include "engine/log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

class RunControl {
public:
    RunControl(GatewayHost& host, ActivityLog& log, const Clock& clock,
               std::shared_ptr<GatewayState> state, std::shared_ptr<GatewayWorkers> workers,
               DialupConnection& dialup);
    ~RunControl();
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // The Start/Stop button: start() while it reads "&Start", requestStop() otherwise.
    void startStopClicked() EXCLUDES(mutex_);
    void start() EXCLUDES(mutex_);
    void requestStop() EXCLUDES(mutex_);
    void downloadNow() EXCLUDES(mutex_);
    // An armed timer fired.
    void onTimer(GatewayHost::Timer id) EXCLUDES(mutex_);
    // A message posted to the host arrived; false when it is not run control's (TrayNotify,
    // ShowMain).
    bool onMessage(GatewayHost::Message message, std::uintptr_t wParam, std::intptr_t lParam)
        EXCLUDES(mutex_);
    // Message::RunStopped; lParam is 1 when a worker sends it.
    void onRunStopped(std::intptr_t lParam) EXCLUDES(mutex_);

    // True from Start until a stop has completed (the button reads "&Stop").
    bool isActive() const EXCLUDES(mutex_);
    // True while neither worker thread runs: between passes, when the spool may be changed by
    // the host itself (failed mail sent again). User-interface thread, which starts the workers.
    bool workersIdle() const EXCLUDES(mutex_);
    // Waits up to `limit` until no worker thread of this object is left, those given up by the
    // stop time-out included (a host about to exit, a test); true when none is left.
    [[nodiscard]] bool waitForWorkersToEnd(std::chrono::milliseconds limit) EXCLUDES(endedMutex_);

private:
    // One worker thread; its handle (whether it runs) is pop3Set_ or smtpSet_.
    struct Worker {
        std::thread thread;                  // started and joined on the user-interface thread
        std::atomic<bool> finished{true};    // the thread has taken its last step
        std::atomic<bool> abandoned{false};  // the stop time-out gave it up
    };
    enum class Tooltip { No, Yes };

    void pop3Worker() EXCLUDES(mutex_);
    void smtpWorker() EXCLUDES(mutex_);
    // Starts `body` as the worker's new thread and sets its handle `set`; false with the reason
    // when there is none.
    [[nodiscard]] bool launch(Worker& worker, bool& set, ActiveConnection& connection,
                              void (RunControl::*body)(), std::string& failure) REQUIRES(mutex_);
    // The usual end of a worker, its handle `set` cleared: its timer is armed again while
    // running, or the end is reported to the stop in progress.
    void workerReleased(GatewayHost::Timer timer, std::chrono::milliseconds period)
        REQUIRES(mutex_);
    // The thread's last step: nothing of this object is used after it.
    void workerEnded(Worker& worker) EXCLUDES(endedMutex_);
    void startPop3Worker() REQUIRES(mutex_);
    void startSmtpWorker() REQUIRES(mutex_);

    void tick() REQUIRES(mutex_);
    // Stops the maximum-connection countdown when it runs.
    void disarmMaxConnection() REQUIRES(mutex_);
    void stopTimeout() REQUIRES(mutex_);
    void finishStop(std::intptr_t lParam) REQUIRES(mutex_);
    void showPop3(std::string_view text, Tooltip tooltip);
    void logPop3(std::string_view text);

    GatewayHost& host_;
    ActivityLog& log_;
    const Clock& clock_;
    const std::shared_ptr<GatewayState> state_;
    const std::shared_ptr<GatewayWorkers> workers_;
    DialupConnection& dialup_;

    mutable Mutex mutex_;
    bool active_ GUARDED_BY(mutex_) = false;  // the button reads "&Stop"
    Worker pop3_;
    Worker smtp_;
    bool pop3Set_ GUARDED_BY(mutex_) = false;  // the handles: the worker runs
    bool smtpSet_ GUARDED_BY(mutex_) = false;
    // Wakes waitForWorkersToEnd when a thread takes its last step; a lock of its own, since a
    // worker's last step must never wait for mutex_ (launch joins under it).
    Mutex endedMutex_;
    std::condition_variable ended_;
};
