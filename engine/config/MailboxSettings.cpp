/*
 * Keeps per-mailbox settings in a vector searched linearly by key, holding only mailboxes whose
 * settings differ from the defaults.
 */
#include "engine/config/MailboxSettings.h"

#include <algorithm>

MailboxSettings MailboxSettingsList::find(const MailboxKey& key) const {
    for (const auto& [entryKey, settings] : entries_) {
        if (entryKey == key) return settings;
    }
    return {};
}

void MailboxSettingsList::set(const MailboxKey& key, const MailboxSettings& settings) {
    auto found = std::find_if(entries_.begin(), entries_.end(),
                              [&](const auto& entry) { return entry.first == key; });
    // Setting the defaults erases the entry instead of storing it, so entries() never holds a
    // default-only entry; the erase keeps the other entries in their order.
    if (settings == MailboxSettings{}) {
        if (found != entries_.end()) entries_.erase(found);
    } else if (found != entries_.end()) {
        found->second = settings;
    } else {
        entries_.emplace_back(key, settings);
    }
}
