// HealthRecorder: keeps the health state file up to date as the mail flows, and tells of alert
// conditions as they begin and end.
//
// The gateway's workers call it where a step ends: after each mailbox session, after each upload
// pass, and at the end of a download round. Each call reads HEALTH.JSN, applies the result,
// scans the spool, judges the whole (evaluateHealth, with the alert settings read anew)
// and writes the file back. A damaged file is rebuilt from nothing and reported to the host.
//
// Alerts: when a condition begins the host hears of it (ActivityDisplay::healthChanged) and one
// mail goes to the postmaster through the office SMTP server; when it ends, one "recovered" mail.
// A mail that cannot go out stays due in the state file and is tried again at a later call, no
// sooner than kRetrySeconds after the last try; nothing is mailed while the SMTP server itself
// cannot be reached (that condition is told to the host alone, and its "recovered" mail follows
// when the server answers again). So each condition gives at most one alert and one "recovered"
// mail, whatever the number of calls.
//
// Threads: any; calls from the POP3 and the SMTP worker are serialised here, but for the mails: a
// call chooses the mails that are due under the lock, marks their alerts as being sent, sends them
// after it (on the calling thread, attached to the route's connection) and records each outcome
// under the lock again. A slow SMTP server so holds up the calling worker only; the other one's
// calls go on meanwhile and leave an alert being sent to the worker that sends it. The clock and
// the display must outlive the recorder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/config/AlertSettings.h"
#include "engine/config/MailboxKey.h"
#include "engine/files/WorkFolder.h"
#include "engine/health/AlertMailer.h"
#include "engine/health/HealthState.h"
#include "engine/log/ActivityDisplay.h"
#include "platform/Clock.h"
#include "platform/Mutex.h"

class ActiveConnection;

struct MailboxSessionResult {
    MailboxKey mailbox;
    bool failed = false;
    std::string reason;  // the session's failure as logged; empty after a success
    int queued = 0;      // messages queued in RCV
    // OAuth2 sign-in, for a mailbox that uses it: when its access token expires, and whether a
    // person must sign in again.
    std::int64_t tokenExpiry = 0;
    bool needsSignIn = false;
    // The queue files could not be made durable before QUIT: the spool's disk may be losing
    // writes (the session failed, and its messages stayed on the server).
    bool syncFailed = false;
};

struct UploadPassResult {
    int found = 0;  // message files the pass found in RCV
    int delivered = 0;
    int failed = 0;           // filed under FAILED
    std::string unreachable;  // why the server could not be reached; empty when it answered
};

// Where alert mails go: the office SMTP server as the upload uses it.
struct AlertRoute {
    std::string smtpHost;
    int smtpPort = 25;
    // The calling worker's connection (see AlertMail); may be null.
    ActiveConnection* connection = nullptr;
};

class HealthRecorder {
public:
    static constexpr std::int64_t kRetrySeconds = 600;

    HealthRecorder(WorkFolder folder, const Clock& clock, ActivityDisplay& display);

    void mailboxSession(const MailboxSessionResult& result, const AlertRoute& route)
        EXCLUDES(mutex_);
    void uploadPass(const UploadPassResult& result, const AlertRoute& route) EXCLUDES(mutex_);
    void roundStarted() EXCLUDES(mutex_);
    // `ok` is false when a session of the round failed. The records of mailboxes that are not in
    // `active` (the mailboxes the configuration reads) go: a mailbox no longer read is no longer
    // judged.
    void roundEnded(bool ok, const AlertRoute& route, const std::vector<MailboxKey>& active)
        EXCLUDES(mutex_);

private:
    // An alert or "recovered" mail that is due, chosen under the lock (its alert is then in
    // sending_ until its outcome is recorded).
    struct DueMail {
        HealthCondition condition;
        bool recovered = false;  // the "recovered" mail; else the alert
        AlertMail mail;
    };

    // Applies `change` (called under the lock) to the recorded state, judges it and saves it,
    // then sends the mails that became due.
    template <typename Change>
    void update(const AlertRoute& route, Change change) EXCLUDES(mutex_);
    // Tells the host of a fault of the health keeping (`kind`: "state", "save", "settings") when
    // it is new: a fault that lasts, such as a damaged settings file, is told once, not at every
    // pass. An empty `text` says the fault has gone.
    void problem(const std::string& kind, const std::string& text) REQUIRES(mutex_);
    void save(const HealthState& state) REQUIRES(mutex_);
    // Raises and clears the alerts of `state` as its judgement says, and hands back the mails due
    // now, their alerts marked as being sent.
    std::vector<DueMail> reconcileAlerts(HealthState& state, const AlertSettings& settings,
                                         std::int64_t now, const AlertRoute& route)
        REQUIRES(mutex_);
    bool beingSent(const HealthCondition& condition) const REQUIRES(mutex_);
    // Sends `due` without the lock, then records under it what became of each mail: an alert
    // told, a "recovered" mail's alert gone, or a mail to be tried again after kRetrySeconds.
    void send(const std::vector<DueMail>& due) EXCLUDES(mutex_);

    const WorkFolder folder_;
    const Clock& clock_;
    ActivityDisplay& display_;
    Mutex mutex_;
    // kind -> the fault last told
    std::map<std::string, std::string> problems_ GUARDED_BY(mutex_);
    // The alerts whose mail a worker sends now.
    std::vector<HealthCondition> sending_ GUARDED_BY(mutex_);
    // The round in progress: when it began and the messages its sessions queued.
    std::int64_t roundStart_ GUARDED_BY(mutex_) = 0;
    int roundQueued_ GUARDED_BY(mutex_) = 0;
};
