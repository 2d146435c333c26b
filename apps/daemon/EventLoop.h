// EventLoop: the daemon's stand-in for a window's message loop: a queue of posted tasks and a set
// of timers by id, all run one at a time on the thread that calls run().
//
// Timers behave like window timers: setTimer arms or re-arms `id` to fire every `period` until
// killTimer; each firing calls the timer handler with the id. Posted tasks run in the order they
// were posted and before any timer that is due at the same moment. Periods are measured on the
// monotonic clock, so a change of the wall clock neither fires nor delays them.
//
// Threads: post, setTimer, killTimer and quit may be called from any thread; run() from one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <thread>

#include "platform/Mutex.h"

class EventLoop {
public:
    using Task = std::function<void()>;
    using TimerHandler = std::function<void(int id)>;

    // `onTimer` runs on the loop's thread for each firing.
    explicit EventLoop(TimerHandler onTimer) : onTimer_(std::move(onTimer)) {}

    void post(Task task) EXCLUDES(mutex_);
    void setTimer(int id, std::chrono::milliseconds period) EXCLUDES(mutex_);
    void killTimer(int id) EXCLUDES(mutex_);
    bool timerArmed(int id) const EXCLUDES(mutex_);
    // Whether the caller is inside run(): a task or timer handler of this loop.
    bool runsOnThisThread() const { return runner_.load() == std::this_thread::get_id(); }

    // Runs tasks and timers until quit(); returns at once when quit() came first. Tasks still
    // queued at the quit stay queued.
    void run() EXCLUDES(mutex_);
    // Makes run() return after the task or timer in hand.
    void quit() EXCLUDES(mutex_);

private:
    using SteadyClock = std::chrono::steady_clock;
    struct Timer {
        SteadyClock::time_point due;
        std::chrono::milliseconds period;
    };

    TimerHandler onTimer_;
    mutable Mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_ GUARDED_BY(mutex_);
    std::map<int, Timer> timers_ GUARDED_BY(mutex_);
    bool quit_ GUARDED_BY(mutex_) = false;
    std::atomic<std::thread::id> runner_;
};
