/*
 * Keeps HEALTH.JSN in step with the workers' results and turns the judgement of it into alert and
 * "recovered" mails. Every entry point goes through update(), which under the mutex loads the
 * state, applies its change, refreshes the spool counts, reconciles the alerts and saves only on a
 * change. The mails chosen there go out through send() after the lock is released. sending_ joins
 * the two halves: an alert listed there is skipped by every other reconciliation until send()
 * records its outcome. roundStarted() resets the round's start and count, mailboxSession() adds to
 * that count, and roundEnded() stores both in a run record.
 */
#include "engine/health/HealthRecorder.h"

#include <algorithm>

#include "engine/config/Settings.h"
#include "engine/health/AlertMailer.h"
#include "engine/health/EpochTime.h"
#include "engine/health/HealthEvaluation.h"
#include "engine/health/HealthStateFile.h"
#include "engine/health/SpoolScan.h"

namespace {

// Only the newest ten run records are kept, newest first.
constexpr std::size_t kRunsKept = 10;

// Appends an empty record for a mailbox seen for the first time. The reference stays valid only
// until the vector grows again.
MailboxHealth& recordOf(HealthState& state, const MailboxKey& mailbox) {
    for (MailboxHealth& m : state.mailboxes) {
        if (m.mailbox == mailbox) return m;
    }
    MailboxHealth& added = state.mailboxes.emplace_back();
    added.mailbox = mailbox;
    return added;
}

// A reply line as one line of text: its line end goes, any other control character becomes a
// space (the text goes into a mail's subject).
std::string oneLine(std::string text) {
    // Trailing spaces go too: "550 denied\r\n" becomes "550 denied", and then any tab or inner
    // line break becomes a space.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

const AlertCondition* find(const std::vector<AlertCondition>& conditions,
                           const HealthCondition& condition) {
    for (const AlertCondition& c : conditions) {
        if (c.condition == condition) return &c;
    }
    return nullptr;
}

// The mail an alert is due: the alert itself, or its "recovered" mail once it has cleared.
AlertMail mailOf(const ActiveAlert& alert, const std::string& postmaster, const AlertRoute& route,
                 std::int64_t now, long utcOffset) {
    // Brace-initialised in AlertMail's field order: host, port, postmaster, subject, body,
    // connection.
    AlertMail mail{route.smtpHost, route.smtpPort, postmaster, {}, {}, route.connection};
    const std::string since = EpochTime::format(alert.since, utcOffset);
    // The reason is the text kept when the alert was raised, so both mails repeat the first
    // description, even if the condition's text changed later.
    if (alert.cleared) {
        mail.subject = "VelquorinMail recovered: " + alert.reason;
        mail.body = "Recovered: " + alert.reason + "\n\nIt began " + since + " and ended " +
                    EpochTime::format(now, utcOffset) + ".\n";
    } else {
        mail.subject = "VelquorinMail alert: " + alert.reason;
        mail.body = alert.reason + "\n\nSince " + since +
                    ".\nA \"recovered\" mail follows when it clears.\n";
    }
    return mail;
}

}  // namespace

HealthRecorder::HealthRecorder(WorkFolder folder, const Clock& clock, ActivityDisplay& display)
    : folder_(std::move(folder)), clock_(clock), display_(display) {}

template <typename Change>
void HealthRecorder::update(const AlertRoute& route, Change change) {
    std::vector<DueMail> due;
    {
        // Everything from load to save holds the lock, so two workers cannot overwrite each
        // other's changes to the file.
        MutexLock lock(mutex_);
        HealthState state;
        const Status loaded = HealthStateFile::load(folder_, state);
        // An empty text resets the "state" fault, so a damaged file is told once and the next good
        // load re-arms the telling.
        problem("state", loaded.ok() ? "" : "Health state rebuilt: " + loaded.toString());
        // Compared after the change, the spool scan and the reconciliation, to decide whether the
        // file must be written.
        const HealthState before = state;
        const LocalTime local = clock_.now();
        const std::int64_t now = EpochTime::seconds(local);
        // The change sees the state as loaded, before the spool scan refreshes the upload counts.
        change(state, now, local);

        applySpool(scanSpool(folder_), state.upload);

        GatewaySettings settings;
        // The settings are read at every call, so an edited settings file takes effect at the next
        // pass.
        const Status read = Settings::loadGateway(folder_, settings);
        problem("settings",
                read.ok() ? "" : "Alert settings unreadable, defaults used: " + read.toString());
        due = reconcileAlerts(state, settings.alerts, now, route);

        // An idle pass changes nothing: the file is not written again for it (unless it was
        // damaged).
        if (!loaded.ok() || state != before) save(state);
    }
    // Outside the lock: sending blocks on the SMTP server, and the other worker's calls go on
    // meanwhile.
    send(due);
}

void HealthRecorder::problem(const std::string& kind, const std::string& text) {
    std::string& told = problems_[kind];
    // The same text as last time tells nothing. An empty text only resets the memory and is not
    // shown.
    if (text == told) return;
    told = text;
    if (!text.empty()) {
        display_.healthChanged(ActivityDisplay::HealthEvent::Problem, "health", {}, text);
    }
}

void HealthRecorder::save(const HealthState& state) {
    const Status saved = HealthStateFile::save(folder_, state);
    problem("save", saved.ok() ? "" : "Health state not saved: " + saved.toString());
}

bool HealthRecorder::beingSent(const HealthCondition& condition) const {
    return std::find(sending_.begin(), sending_.end(), condition) != sending_.end();
}

std::vector<HealthRecorder::DueMail> HealthRecorder::reconcileAlerts(HealthState& state,
                                                                     const AlertSettings& settings,
                                                                     std::int64_t now,
                                                                     const AlertRoute& route) {
    // A second clock read gives the offset, which only affects the times shown in reasons and
    // mails.
    const long offset = clock_.now().utcOffsetSeconds;
    const HealthReport report = evaluateHealth(state, settings, now, offset);
    using Event = ActivityDisplay::HealthEvent;

    for (const AlertCondition& condition : report.conditions) {
        auto known =
            std::find_if(state.alerts.begin(), state.alerts.end(),
                         [&](const ActiveAlert& a) { return a.condition == condition.condition; });
        // An alert already active and not cleared stays as it is, keeping its start time and first
        // reason.
        if (known != state.alerts.end() && !known->cleared) continue;
        if (known != state.alerts.end()) {
            // It came back before its "recovered" mail went out: it simply goes on.
            known->cleared = false;
            continue;
        }
        ActiveAlert alert;
        alert.condition = condition.condition;
        alert.since = now;
        alert.reason = condition.text;
        // The host is the only way to tell of the SMTP server itself.
        alert.told = !condition.condition.throughSmtp();
        state.alerts.push_back(alert);
        display_.healthChanged(Event::Raised, condition.condition.text(),
                               condition.condition.mailbox, condition.text);
    }
    // Clears each recorded alert whose condition no longer holds, once. retryAt is reset so a
    // failed alert mail's wait does not hold back the "recovered" mail.
    for (ActiveAlert& alert : state.alerts) {
        if (alert.cleared || find(report.conditions, alert.condition)) continue;
        alert.cleared = true;
        alert.retryAt = 0;
        display_.healthChanged(Event::Cleared, alert.condition.text(), alert.condition.mailbox,
                               "Recovered: " + alert.reason);
    }

    const bool smtpDown =
        find(report.conditions, HealthCondition::of(HealthCondition::Kind::SmtpUnreachable));
    // Without a postmaster, without an SMTP host, or while the server is reported unreachable,
    // nothing is chosen and the alerts stay due for a later call.
    const bool canMail = !settings.postmaster.empty() && !route.smtpHost.empty() && !smtpDown;
    std::vector<DueMail> due;
    std::vector<HealthCondition> done;  // the records that go
    for (ActiveAlert& alert : state.alerts) {
        // The worker that sends its mail records what became of it.
        if (beingSent(alert.condition)) continue;
        if (alert.cleared && (!alert.told || settings.postmaster.empty())) {
            // Never mailed, or nobody to mail now: no "recovered" mail either.
            done.push_back(alert.condition);
            continue;
        }
        // A mail is due while the alert has not been told, and once a told one has cleared.
        if (alert.told != alert.cleared || !canMail || alert.retryAt > now) continue;
        // Marked while still under the lock, so no other call chooses the same mail before its
        // outcome is recorded.
        sending_.push_back(alert.condition);
        due.push_back({alert.condition, alert.cleared,
                       mailOf(alert, settings.postmaster, route, now, offset)});
    }
    // Removed after the loop, since erasing inside the range-for would invalidate its iterator.
    std::erase_if(state.alerts, [&](const ActiveAlert& a) {
        return std::find(done.begin(), done.end(), a.condition) != done.end();
    });
    return due;
}

void HealthRecorder::send(const std::vector<DueMail>& due) {
    if (due.empty()) return;
    struct Outcome {
        bool sent = false;
        std::string why;
    };
    // Sent one after another without the lock. Each outcome has the same index as its mail in due.
    std::vector<Outcome> outcomes(due.size());
    for (std::size_t i = 0; i < due.size(); ++i) {
        outcomes[i].sent = sendAlertMail(due[i].mail, outcomes[i].why);
    }

    MutexLock lock(mutex_);
    // Unmarked first, even when the load below fails, so a later call can choose these alerts
    // again.
    for (const DueMail& mail : due) std::erase(sending_, mail.condition);
    HealthState state;
    // A file damaged meanwhile is the next call's to rebuild; what became of the mails is lost
    // with it.
    if (!HealthStateFile::load(folder_, state).ok()) return;
    const std::int64_t now = EpochTime::seconds(clock_.now());
    for (std::size_t i = 0; i < due.size(); ++i) {
        const DueMail& mail = due[i];
        auto alert =
            std::find_if(state.alerts.begin(), state.alerts.end(),
                         [&](const ActiveAlert& a) { return a.condition == mail.condition; });
        // The alert may have gone meanwhile, for example with a mailbox that roundEnded() dropped.
        // Its outcome is then not recorded.
        if (alert == state.alerts.end()) continue;
        if (!outcomes[i].sent) {
            // A failed try waits kRetrySeconds: after a failure at 12:00:00, only a call at
            // 12:10:00 or later chooses the mail again.
            alert->retryAt = now + kRetrySeconds;
            display_.healthChanged(ActivityDisplay::HealthEvent::Problem, mail.condition.text(),
                                   mail.condition.mailbox,
                                   "Alert mail to " + mail.mail.postmaster + " not sent (" +
                                       outcomes[i].why + "); it is tried again later");
        } else if (mail.recovered) {
            // Done with. Should the condition have come back meanwhile, the next call raises it
            // anew: the postmaster has heard that it ended.
            state.alerts.erase(alert);
        } else {
            // Marked told only once the server has accepted the mail. Until then, every call finds
            // the alert still due.
            alert->told = true;
        }
    }
    save(state);
}

void HealthRecorder::mailboxSession(const MailboxSessionResult& result, const AlertRoute& route) {
    update(route,
           [&](HealthState& state, std::int64_t now, const LocalTime& local) REQUIRES(mutex_) {
               MailboxHealth& m = recordOf(state, result.mailbox);
               m.lastAttempt = now;
               m.tokenExpiry = result.tokenExpiry;
               m.needsSignIn = result.needsSignIn;
               m.syncFailed = result.syncFailed;
               if (result.failed) {
                   // The start of the row is kept across the row: failures at 100 and 200 leave
                   // failingSince at 100 and the count at 2.
                   if (m.consecutiveFailures == 0) m.failingSince = now;
                   ++m.consecutiveFailures;
                   m.lastError = oneLine(result.reason);
               } else {
                   m.lastSuccess = now;
                   m.consecutiveFailures = 0;
                   m.failingSince = 0;
                   m.lastError.clear();
               }
               const std::string today = EpochTime::localDate(local);
               // The day's count restarts at the first session after the local date changes.
               if (m.today != today) {
                   m.today = today;
                   m.downloadedToday = 0;
               }
               m.downloadedToday += result.queued;
               m.downloadedTotal += result.queued;
               roundQueued_ += result.queued;
           });
}

void HealthRecorder::uploadPass(const UploadPassResult& result, const AlertRoute& route) {
    update(route, [&](HealthState& state, std::int64_t now, const LocalTime&) REQUIRES(mutex_) {
        UploadHealth& u = state.upload;
        // Returning before any change still lets update() scan the spool and save when that
        // changed the state.
        if (result.found == 0) return;  // an idle pass: nothing was tried
        u.lastPass = now;
        // Set on every non-idle pass, so a pass that reaches the server empties the error and ends
        // the unreachable condition.
        u.lastError = oneLine(result.unreachable);
        if (result.delivered > 0) u.lastDelivery = now;
        u.deliveredTotal += result.delivered;
        u.failedTotal += result.failed;
        // Added to the newest run, the one the last roundEnded() recorded. With no run yet, they
        // go only into the totals.
        if (!state.lastRuns.empty()) {
            state.lastRuns.front().delivered += result.delivered;
            state.lastRuns.front().failed += result.failed;
        }
    });
}

void HealthRecorder::roundStarted() {
    MutexLock lock(mutex_);
    roundStart_ = EpochTime::seconds(clock_.now());
    roundQueued_ = 0;
}

void HealthRecorder::roundEnded(bool ok, const AlertRoute& route,
                                const std::vector<MailboxKey>& active) {
    update(route, [&](HealthState& state, std::int64_t now, const LocalTime&) REQUIRES(mutex_) {
        std::erase_if(state.mailboxes, [&](const MailboxHealth& m) {
            return std::find(active.begin(), active.end(), m.mailbox) == active.end();
        });
        RunRecord run;
        // Without a roundStarted() since the recorder was made, the run starts and ends at now.
        run.started = roundStart_ != 0 ? roundStart_ : now;
        run.ended = now;
        run.downloaded = roundQueued_;
        run.ok = ok;
        // Newest first, then trimmed to kRunsKept, so the oldest run drops out.
        state.lastRuns.insert(state.lastRuns.begin(), run);
        if (state.lastRuns.size() > kRunsKept) state.lastRuns.resize(kRunsKept);
    });
}
