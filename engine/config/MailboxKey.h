// MailboxKey: which mailbox a setting kept beside VLQRIN.CFG, a health record or an alert belongs
// to: its server text and its user name, byte for byte as VLQRIN.CFG stores them, so that it stays
// with the mailbox when the mailbox's row moves in the list.
//
// Two slots that name the same server and user name are one mailbox. text() is the form people
// read ("SERVER/NAME"), for reasons, conditions and log lines; it is never parsed back. A plain
// value; any thread.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "engine/config/MailboxEntry.h"

struct MailboxKey {
    std::string server;
    std::string mailbox;

    static MailboxKey of(const MailboxEntry& entry) {
        return {std::string(entry.server.view()), std::string(entry.mailbox.view())};
    }

    bool names(const MailboxEntry& entry) const {
        return entry.server.view() == server && entry.mailbox.view() == mailbox;
    }

    // "SERVER/NAME".
    std::string text() const { return server + "/" + mailbox; }

    friend auto operator<=>(const MailboxKey&, const MailboxKey&) = default;
};
