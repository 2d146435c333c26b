/*
 * post, setTimer and quit change the shared state under mutex_ and wake run. run, on one thread,
 * takes queued tasks first and then the earliest due timer, sleeping until the next due time or a
 * wake.
 */
#include "apps/daemon/EventLoop.h"

void EventLoop::post(Task task) {
    {
        MutexLock lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void EventLoop::setTimer(int id, std::chrono::milliseconds period) {
    {
        MutexLock lock(mutex_);
        timers_[id] = Timer{SteadyClock::now() + period, period};
    }
    wake_.notify_one();
}

void EventLoop::killTimer(int id) {
    MutexLock lock(mutex_);
    timers_.erase(id);
}

bool EventLoop::timerArmed(int id) const {
    MutexLock lock(mutex_);
    return timers_.count(id) != 0;
}

void EventLoop::quit() {
    {
        MutexLock lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
}

void EventLoop::run() {
    runner_ = std::this_thread::get_id();
    MutexLock lock(mutex_);
    while (!quit_) {
        if (!tasks_.empty()) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            // The lock is dropped while the task runs, so the task may itself post or set timers.
            lock.unlock();
            task();
            lock.lock();
            continue;
        }
        // The timer due first; ties go to the lower id, as the map orders them.
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (next == timers_.end() || it->second.due < next->second.due) next = it;
        }
        if (next == timers_.end()) {
            lock.wait(wake_);
            continue;
        }
        if (SteadyClock::now() < next->second.due) {
            lock.waitUntil(wake_, next->second.due);
            continue;
        }
        int id = next->first;
        // The next due time counts from now. A firing 2 s late with a 30 s period fires next 30 s
        // after this late firing, 32 s after its planned time, with no catch-up.
        next->second.due = SteadyClock::now() + next->second.period;
        lock.unlock();
        onTimer_(id);
        lock.lock();
    }
    runner_ = std::thread::id();
}
