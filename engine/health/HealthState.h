// HealthState: what the gateway knows of its own health, kept by the engine and shared through a
// small state file in the work folder, so that the service, the desktop program and the command
// line see the same: per mailbox the last attempt and success, the failures in a row and the last
// error, messages downloaded; for the upload side the last delivery and the spool; the alert
// conditions now active. Times are seconds since the epoch (UTC), 0 for never. A value type; any
// thread may hold its own copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/MailboxKey.h"
#include "engine/health/HealthCondition.h"

struct MailboxHealth {
    // The mailbox is known by its server and name, so it keeps its record when rows move.
    MailboxKey mailbox;
    std::int64_t lastAttempt = 0;
    std::int64_t lastSuccess = 0;
    int consecutiveFailures = 0;
    std::int64_t failingSince = 0;  // the first failure of the present row, 0 while none
    std::string lastError;          // the session's reason, as logged; empty after a success
    std::string today;              // the local date "YYYY-MM-DD" that downloadedToday counts
    std::int64_t downloadedToday = 0;
    std::int64_t downloadedTotal = 0;
    // OAuth2 sign-in: when the access token expires (0 without one) and whether a person must
    // sign in again before the mailbox is read.
    std::int64_t tokenExpiry = 0;
    bool needsSignIn = false;
    // The last session could not make its queue files durable (the spool's file system failed
    // to sync: its disk may be losing writes); the messages stayed on the server.
    bool syncFailed = false;

    bool operator==(const MailboxHealth&) const = default;
};

struct UploadHealth {
    std::int64_t lastDelivery = 0;
    std::int64_t deliveredTotal = 0;
    std::int64_t failedTotal = 0;
    // The spool as the last pass or scan found it.
    int waiting = 0;                 // pairs in RCV
    std::int64_t oldestWaiting = 0;  // the arrival time of the oldest one, 0 when none
    int failed = 0;                  // pairs in FAILED
    std::int64_t newestFailed = 0;   // when the newest one was filed, 0 when none
    std::int64_t lastPass = 0;
    std::string lastError;  // of the last pass that could not reach the server

    bool operator==(const UploadHealth&) const = default;
};

// One alert condition while it lasts: it was told once when it began, and a "recovered" mail
// follows when it clears.
struct ActiveAlert {
    HealthCondition condition;
    std::int64_t since = 0;
    bool told = false;   // the alert went out (false while it waits to be retried)
    std::string reason;  // what the alert said, for the status and the "recovered" mail
    // The condition has cleared after its alert went out; the "recovered" mail waits to be
    // retried (the record goes once it is sent).
    bool cleared = false;
    std::int64_t retryAt = 0;  // a mail that could not go out is not tried again before this

    bool operator==(const ActiveAlert&) const = default;
};

struct RunRecord {
    std::int64_t started = 0;
    std::int64_t ended = 0;
    int downloaded = 0;
    int delivered = 0;
    int failed = 0;
    bool ok = true;

    bool operator==(const RunRecord&) const = default;
};

struct HealthState {
    std::vector<MailboxHealth> mailboxes;
    UploadHealth upload;
    std::vector<ActiveAlert> alerts;
    std::vector<RunRecord> lastRuns;  // newest first, a few only

    bool operator==(const HealthState&) const = default;
};
