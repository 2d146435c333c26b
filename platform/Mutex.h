// Mutex, MutexLock and the annotations of clang's thread-safety analysis (-Wthread-safety), with
// which the build checks at compile time that shared state is touched only under its lock.
//
// A member that a mutex guards is declared GUARDED_BY(mutex_); a function that expects the lock
// held is REQUIRES(mutex_), one that takes it itself may say EXCLUDES(mutex_), so that calling it
// with the lock held (a self-deadlock) is an error too. Mutex is std::mutex with the capability
// annotations that libstdc++'s lacks; MutexLock holds it for a scope as std::lock_guard does, may
// let it go and take it again within the scope as std::unique_lock does, and waits on a
// std::condition_variable with it. A condition is checked in a loop around wait() in the function
// that holds the lock, where the analysis sees it; a lambda that reads guarded members under a
// lock its caller holds says so with REQUIRES too.
//
// With a compiler other than clang the annotations are empty and the types are the standard ones.
// Any thread; header only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VQ_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define VQ_THREAD_ANNOTATION(attribute)
#endif

#define CAPABILITY(name) VQ_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY VQ_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(mutex) VQ_THREAD_ANNOTATION(guarded_by(mutex))
#define REQUIRES(...) VQ_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VQ_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VQ_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define EXCLUDES(...) VQ_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() ACQUIRE() { mutex_.lock(); }
    void unlock() RELEASE() { mutex_.unlock(); }

private:
    friend class MutexLock;
    std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Lets the mutex go (to ask a question, to run a task) and takes it again.
    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }

    // Lets the mutex go until `changed` is notified (or wakes spuriously), then holds it again.
    void wait(std::condition_variable& changed) { changed.wait(lock_); }
    // As wait(), but no later than `deadline`; false once the deadline has passed.
    template <typename Clock, typename Duration>
    bool waitUntil(std::condition_variable& changed,
                   const std::chrono::time_point<Clock, Duration>& deadline) {
        return changed.wait_until(lock_, deadline) == std::cv_status::no_timeout;
    }

private:
    std::unique_lock<std::mutex> lock_;
};
