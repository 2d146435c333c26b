// HealthCondition: which alert condition an alert is about: a mailbox that fails (with its
// mailbox), messages that wait too long in RCV, mail filed under FAILED, or the office SMTP server
// that cannot be reached.
//
// The state file and the hosts know a condition by its text ("mailbox-failing:SERVER/NAME",
// "spool-waiting", "spool-failed", "smtp-unreachable"); text() makes it and read() reads it back,
// nothing else. A mailbox's text cannot be split into server and name (either may hold a "/"), so
// read() finds the mailbox among those the same state file keeps records of. A text it cannot
// read (a mailbox without a record, a condition this version does not know) is kept as it stands,
// as an Unrecognised condition that no judgement raises: its alert clears, and it is written back
// unchanged meanwhile. A plain value; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/config/MailboxKey.h"

struct HealthCondition {
    enum class Kind { MailboxFailing, SpoolWaiting, SpoolFailed, SmtpUnreachable, Unrecognised };

    Kind kind = Kind::Unrecognised;
    MailboxKey mailbox;        // MailboxFailing: the mailbox
    std::string unrecognised;  // Unrecognised: the text as it was read

    static HealthCondition mailboxFailing(MailboxKey mailbox) {
        return {Kind::MailboxFailing, std::move(mailbox), {}};
    }
    // A condition of the spool or the SMTP server (not MailboxFailing, not Unrecognised).
    static HealthCondition of(Kind kind) { return {kind, {}, {}}; }
    // The condition whose text() is `text`, its mailbox one of `mailboxes`; Unrecognised when
    // there is none such.
    static HealthCondition read(std::string_view text, const std::vector<MailboxKey>& mailboxes);

    std::string text() const;
    // An alert can be mailed through the office SMTP server, except the alert about that server.
    bool throughSmtp() const { return kind != Kind::SmtpUnreachable; }

    bool operator==(const HealthCondition&) const = default;
};
