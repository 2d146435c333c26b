/*
 * Judges each mailbox record and the upload record against the alert settings, giving each a level
 * and a reason, an overall level that is the highest of them, and the alert conditions that hold.
 * A mailbox's finding comes from checks tried in a fixed order, where the first that applies
 * decides. The spool's finding gathers every reason that applies through raise(). Only a CRITICAL
 * mailbox yields a condition, while the spool yields one for a long wait, for failed mail and for
 * an unreachable server.
 */
#include "engine/health/HealthEvaluation.h"

#include <algorithm>

#include "engine/health/EpochTime.h"

namespace {

// plural(1, "hour") gives "1 hour", plural(3, "hour") gives "3 hours", and 0 also takes the
// plural.
std::string plural(std::int64_t count, std::string_view one) {
    return std::to_string(count) + " " + std::string(one) + (count == 1 ? "" : "s");
}

MailboxFinding judgeMailbox(const MailboxHealth& m, const AlertSettings& settings, std::int64_t now,
                            long utcOffset) {
    MailboxFinding finding;
    finding.mailbox = m.mailbox;
    // No success since then: the last one, or the start of a row of failures that never had one.
    const std::int64_t since = m.lastSuccess != 0 ? m.lastSuccess : m.failingSince;
    // With neither time recorded, the quiet time stays 0, so the hours check cannot fire for such
    // a record.
    const std::int64_t quietSeconds = since != 0 ? now - since : 0;
    const std::string error = m.lastError.empty() ? "" : ": " + m.lastError;
    // The first check that holds decides, so a lost write or a needed sign-in hides the failure
    // count from the reason.
    if (m.syncFailed) {
        // Whatever the alert settings: every session fails until the disk is mended.
        finding.level = HealthLevel::Critical;
        finding.reason = "the spool's disk lost writes; messages are kept on the server" + error;
    } else if (m.needsSignIn) {
        finding.level = HealthLevel::Critical;
        finding.reason = "needs sign-in" + error;
    } else if (settings.failuresInARow > 0 && m.consecutiveFailures >= settings.failuresInARow) {
        finding.level = HealthLevel::Critical;
        finding.reason = plural(m.consecutiveFailures, "failed session") + " in a row" + error;
    } else if (settings.hoursWithoutSuccess > 0 &&
               quietSeconds >= std::int64_t{settings.hoursWithoutSuccess} * 3600) {
        finding.level = HealthLevel::Critical;
        finding.reason =
            "no successful session for " + plural(quietSeconds / 3600, "hour") +
            (m.lastSuccess != 0 ? " (last " + EpochTime::format(m.lastSuccess, utcOffset) + ")"
                                : "") +
            error;
    } else if (m.consecutiveFailures > 0) {
        finding.level = HealthLevel::Warning;
        finding.reason = plural(m.consecutiveFailures, "failed session") + " in a row" + error;
    } else {
        finding.reason = "last success " + EpochTime::format(m.lastSuccess, utcOffset);
    }
    return finding;
}

void raise(HealthFinding& finding, HealthLevel level, const std::string& reason) {
    // Levels compare by their values, Ok < Warning < Critical, so the worst level raised stays,
    // and the reasons are joined with "; ".
    finding.level = std::max(finding.level, level);
    if (!finding.reason.empty()) finding.reason += "; ";
    finding.reason += reason;
}

}  // namespace

std::string_view healthLevelName(HealthLevel level) {
    switch (level) {
        case HealthLevel::Ok:
            return "OK";
        case HealthLevel::Warning:
            return "WARNING";
        case HealthLevel::Critical:
            return "CRITICAL";
        case HealthLevel::Unknown:
            break;
    }
    // Unknown, and any value outside the enumeration, reach "UNKNOWN".
    return "UNKNOWN";
}

HealthReport evaluateHealth(const HealthState& state, const AlertSettings& settings,
                            std::int64_t now, long utcOffset) {
    HealthReport report;
    for (const MailboxHealth& m : state.mailboxes) {
        MailboxFinding finding = judgeMailbox(m, settings, now, utcOffset);
        if (finding.level == HealthLevel::Critical) {
            report.conditions.push_back({HealthCondition::mailboxFailing(m.mailbox),
                                         "Mailbox " + m.mailbox.text() + ": " + finding.reason});
        }
        report.overall = std::max(report.overall, finding.level);
        report.mailboxes.push_back(std::move(finding));
    }

    const UploadHealth& u = state.upload;
    using Kind = HealthCondition::Kind;
    HealthFinding& spool = report.spool;
    if (u.waiting > 0 && u.oldestWaiting != 0) {
        // Whole minutes rounded down, and never negative when the clock is behind the oldest
        // message's time. With a limit of 60, a wait of 45 gives 90 >= 60, so WARNING, while a
        // wait of 29 gives nothing.
        const std::int64_t waited = std::max<std::int64_t>(0, now - u.oldestWaiting) / 60;
        const std::int64_t limit = settings.rcvWaitMinutes;
        const std::string text = plural(u.waiting, "message") + " waiting in RCV, the oldest for " +
                                 plural(waited, "minute");
        if (limit > 0 && waited >= limit) {
            raise(spool, HealthLevel::Critical, text);
            report.conditions.push_back(
                {HealthCondition::of(Kind::SpoolWaiting), "Spool: " + text});
        } else if (limit > 0 && waited * 2 >= limit) {
            raise(spool, HealthLevel::Warning, text);
        }
    }
    if (settings.failedMail && u.failed > 0) {
        const std::string text = plural(u.failed, "message") + " filed under FAILED, the newest " +
                                 EpochTime::format(u.newestFailed, utcOffset);
        raise(spool, HealthLevel::Warning, text);
        report.conditions.push_back({HealthCondition::of(Kind::SpoolFailed), "Spool: " + text});
    }
    // Any recorded upload error counts as the server being unreachable, until a later non-idle
    // upload pass records an empty error.
    if (!u.lastError.empty()) {
        const std::string text = "the SMTP server cannot be reached: " + u.lastError;
        raise(spool, HealthLevel::Warning, text);
        report.conditions.push_back({HealthCondition::of(Kind::SmtpUnreachable), "Spool: " + text});
    }
    // Only when no spool check raised anything does the reason show the routine summary.
    if (spool.reason.empty()) {
        spool.reason = plural(u.waiting, "message") + " waiting, last delivery " +
                       EpochTime::format(u.lastDelivery, utcOffset);
    }
    report.overall = std::max(report.overall, spool.level);
    return report;
}
