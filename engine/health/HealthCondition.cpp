/*
 * Maps each alert condition to the text kept in the state file and back: fixed names for the spool
 * and SMTP conditions, and a prefix followed by the mailbox's text for a failing mailbox.
 */
#include "engine/health/HealthCondition.h"

#include <array>
#include <utility>

namespace {

using Kind = HealthCondition::Kind;

constexpr std::string_view kMailboxFailing = "mailbox-failing:";

// The texts of the conditions without a mailbox.
constexpr std::array<std::pair<Kind, std::string_view>, 3> kNames{{
    {Kind::SpoolWaiting, "spool-waiting"},
    {Kind::SpoolFailed, "spool-failed"},
    {Kind::SmtpUnreachable, "smtp-unreachable"},
}};

}  // namespace

HealthCondition HealthCondition::read(std::string_view text,
                                      const std::vector<MailboxKey>& mailboxes) {
    for (const auto& [kind, name] : kNames) {
        if (text == name) return of(kind);
    }
    if (text.starts_with(kMailboxFailing)) {
        for (const MailboxKey& mailbox : mailboxes) {
            // The whole remainder must equal a known mailbox's text, since it cannot be split; the
            // first mailbox that matches wins.
            if (text.substr(kMailboxFailing.size()) == mailbox.text()) {
                return mailboxFailing(mailbox);
            }
        }
    }
    // Anything else keeps its text, so text() writes it back unchanged.
    return {Kind::Unrecognised, {}, std::string(text)};
}

std::string HealthCondition::text() const {
    if (kind == Kind::MailboxFailing) return std::string(kMailboxFailing) + mailbox.text();
    for (const auto& [known, name] : kNames) {
        if (kind == known) return std::string(name);
    }
    return unrecognised;
}
