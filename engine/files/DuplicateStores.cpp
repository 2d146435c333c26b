/*
 * Answers and updates the per-mailbox duplicate stores in the work folder: one store of UIDLs and
 * one of message-ID keys, found by the mailbox name configured in the given slot. A check asks
 * LineStore whether the line is present. Remembering prepends the line through a temporary file
 * and keeps a window of recent entries. Forgetting removes the given lines. The sender check and
 * the UIDL switch look only at their own files.
 */
#include "engine/files/DuplicateStores.h"

#include <algorithm>

#include "engine/files/LineStore.h"
#include "engine/text/TextFileReader.h"

DuplicateStores::DuplicateStores(WorkFolder folder, const ConfigRecord& config)
    : folder_(std::move(folder)), config_(config) {}

// Valid indices run from 0 to ConfigRecord::kSlots - 1. Any other index leaves name untouched and
// returns false, and the callers below then treat the mailbox as having nothing stored.
bool DuplicateStores::mailboxName(int mailboxIndex, std::string_view& name) const {
    if (mailboxIndex < 0 || static_cast<std::size_t>(mailboxIndex) >= ConfigRecord::kSlots)
        return false;
    name = config_.mailbox(static_cast<std::size_t>(mailboxIndex)).mailbox.view();
    return true;
}

// The window is kMinimumEntries or the mailbox's message count, whichever is larger; for example,
// a mailbox of 5000 messages keeps 5000 entries when kMinimumEntries is smaller.
std::size_t DuplicateStores::windowFor(std::size_t messagesInMailbox) {
    return std::max(kMinimumEntries, messagesInMailbox);
}

bool DuplicateStores::IsDuplicateUidl(int mailboxIndex, std::string_view uid) const {
    std::string_view name;
    // An empty uid is never a duplicate, so a message without one is never skipped on its account.
    if (uid.empty() || !mailboxName(mailboxIndex, name)) return false;
    return LineStore::contains(folder_.fileSystem(), folder_.uidlStore(name), uid);
}

bool DuplicateStores::IsDuplicateMessageId(int mailboxIndex, std::string_view key) const {
    std::string_view name;
    if (key.empty() || !mailboxName(mailboxIndex, name)) return false;
    return LineStore::contains(folder_.fileSystem(), folder_.messageIdStore(name), key);
}

Status DuplicateStores::RememberUidl(int mailboxIndex, std::string_view uid,
                                     std::size_t messagesInMailbox) const {
    std::string_view name;
    // An index outside the slots is no error: nothing is written and an ok Status comes back.
    if (!mailboxName(mailboxIndex, name)) return {};
    return LineStore::prepend(folder_.fileSystem(), folder_.uidlStore(name),
                              folder_.uidlStoreTemp(name), uid, windowFor(messagesInMailbox));
}

Status DuplicateStores::RememberMessageId(int mailboxIndex, std::string_view key,
                                          std::size_t messagesInMailbox) const {
    std::string_view name;
    if (!mailboxName(mailboxIndex, name)) return {};
    return LineStore::prepend(folder_.fileSystem(), folder_.messageIdStore(name),
                              folder_.messageIdStoreTemp(name), key, windowFor(messagesInMailbox));
}

Status DuplicateStores::ForgetUidls(int mailboxIndex, const std::vector<std::string>& uids) const {
    std::string_view name;
    // With nothing to forget, the store is not rewritten and the Status is ok.
    if (uids.empty() || !mailboxName(mailboxIndex, name)) return {};
    return LineStore::remove(folder_.fileSystem(), folder_.uidlStore(name),
                             folder_.uidlStoreTemp(name), uids);
}

Status DuplicateStores::ForgetMessageIds(int mailboxIndex,
                                         const std::vector<std::string>& keys) const {
    std::string_view name;
    if (keys.empty() || !mailboxName(mailboxIndex, name)) return {};
    return LineStore::remove(folder_.fileSystem(), folder_.messageIdStore(name),
                             folder_.messageIdStoreTemp(name), keys);
}

bool DuplicateStores::IsSenderAllowed(std::string_view address) const {
    // The senders file lists addresses that are not allowed, so a match returns false.
    return !LineStore::contains(folder_.fileSystem(), folder_.sendersFile(), address);
}

bool DuplicateStores::isUidlDisabled() const {
    // Only whether the switch file can be opened decides this; its contents are not read here.
    return TextFileReader(folder_.fileSystem(), folder_.uidlSwitchFile()).isOpen();
}
