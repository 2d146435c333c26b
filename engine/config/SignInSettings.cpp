/*
 * Looks up and records how a mailbox signs in, keyed by its server text and user name compared
 * byte for byte, in a list that holds only mailboxes that do not sign in with their password.
 */
#include "engine/config/SignInSettings.h"

#include <algorithm>

#include "engine/config/MailboxEntry.h"

SignInSettings SignInList::find(std::string_view server, std::string_view mailbox) const {
    for (const MailboxSignIn& entry : entries_) {
        if (entry.server == server && entry.mailbox == mailbox) return entry.settings;
    }
    // No entry means default settings, whose method is Password.
    return {};
}

SignInSettings SignInList::find(const MailboxEntry& mailbox) const {
    return find(mailbox.server.view(), mailbox.mailbox.view());
}

void SignInList::set(std::string_view server, std::string_view mailbox,
                     const SignInSettings& settings) {
    auto same = [&](const MailboxSignIn& entry) {
        return entry.server == server && entry.mailbox == mailbox;
    };
    auto found = std::find_if(entries_.begin(), entries_.end(), same);
    // A missing entry already means Password, so Password is stored by removing the entry.
    if (settings.method == SignInMethod::Password) {
        if (found != entries_.end()) entries_.erase(found);
        return;
    }
    if (found != entries_.end()) {
        found->settings = settings;
    } else {
        entries_.push_back({std::string(server), std::string(mailbox), settings});
    }
}
