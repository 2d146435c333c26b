// ActiveConnection: the protocol client a worker thread is using right now, so that run control
// can abort it from the user-interface thread when the stop time-out expires.
//
// A thread cannot be killed safely; instead the stop time-out aborts the worker's open socket, so
// its blocking call returns at once with a failure, the worker reports and ends by itself. Each
// worker owns one ActiveConnection (shared with run control) and attaches every client it opens
// for as long as the client lives, through ActiveConnection::Attachment.
//
// Threads: attach/detach are called by the worker, abort by any thread. The abort is sticky: a
// client attached after abort() is aborted at once, so a worker between two connections cannot
// open a new one; reset() clears it before the next run.
#pragma once

#include "platform/Mutex.h"

class VqProtocolClient;

class ActiveConnection {
public:
    // Attaches `client` for the lifetime of this object (the client must outlive it).
    class Attachment {
    public:
        Attachment(ActiveConnection& connection, VqProtocolClient& client);
        ~Attachment();
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;

    private:
        ActiveConnection& connection_;
    };

    // Aborts the attached client, if any, and every client attached until reset().
    void abort() EXCLUDES(mutex_);
    bool aborted() const EXCLUDES(mutex_);
    void reset() EXCLUDES(mutex_);

private:
    void attach(VqProtocolClient* client) EXCLUDES(mutex_);
    void detach() EXCLUDES(mutex_);

    mutable Mutex mutex_;
    VqProtocolClient* client_ GUARDED_BY(mutex_) = nullptr;
    bool aborted_ GUARDED_BY(mutex_) = false;
};
