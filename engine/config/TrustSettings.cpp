/*
 * Keeps each mailbox's own CA file in a vector searched linearly by server text and user name,
 * with the default as the fallback.
 */
#include "engine/config/TrustSettings.h"

#include <algorithm>

#include "engine/config/MailboxEntry.h"

std::string TrustSettings::ownCaFile(std::string_view server, std::string_view mailbox) const {
    for (const MailboxCaFile& entry : mailboxes_) {
        if (entry.server == server && entry.mailbox == mailbox) return entry.caFile;
    }
    return {};
}

std::string TrustSettings::caFileFor(std::string_view server, std::string_view mailbox) const {
    std::string own = ownCaFile(server, mailbox);
    // An empty own file falls back to the default, which may itself be empty, meaning none.
    return own.empty() ? defaultCaFile : own;
}

std::string TrustSettings::caFileFor(const MailboxEntry& mailbox) const {
    return caFileFor(mailbox.server.view(), mailbox.mailbox.view());
}

void TrustSettings::setOwnCaFile(std::string_view server, std::string_view mailbox,
                                 const std::string& caFile) {
    auto found = std::find_if(mailboxes_.begin(), mailboxes_.end(), [&](const MailboxCaFile& e) {
        return e.server == server && e.mailbox == mailbox;
    });
    // Each key stays in the list at most once. An existing entry is removed or overwritten in
    // place, keeping its position, and only a new key is appended.
    if (caFile.empty()) {
        if (found != mailboxes_.end()) mailboxes_.erase(found);
    } else if (found != mailboxes_.end()) {
        found->caFile = caFile;
    } else {
        mailboxes_.push_back({std::string(server), std::string(mailbox), caFile});
    }
}
