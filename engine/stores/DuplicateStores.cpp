/*
 * Maps a mailbox index to its configured user name to hand out that mailbox's stores, and answers
 * the refused-sender and UIDL-switch questions. IsSenderAllowed and isUidlDisabled read their file
 * anew at each call.
 */
#include "engine/stores/DuplicateStores.h"

#include <algorithm>

#include "engine/files/TextFileReader.h"
#include "engine/stores/LineStore.h"

DuplicateStores::DuplicateStores(WorkFolder folder, const ConfigRecord& config)
    : folder_(std::move(folder)), config_(config) {}

bool DuplicateStores::mailboxName(int mailboxIndex, std::string_view& name) const {
    // A negative index, or one at or past ConfigRecord::kSlots, yields no name, so forMailbox
    // returns nothing.
    if (mailboxIndex < 0 || static_cast<std::size_t>(mailboxIndex) >= ConfigRecord::kSlots)
        return false;
    name = config_.mailbox(static_cast<std::size_t>(mailboxIndex)).mailbox.view();
    return true;
}

std::size_t DuplicateStores::windowFor(std::size_t messagesInMailbox) {
    // For example, a mailbox of 40 messages keeps 102 entries, and one of 500 keeps 500.
    return std::max(kMinimumEntries, messagesInMailbox);
}

std::optional<MailboxStores> DuplicateStores::forMailbox(int mailboxIndex) const {
    std::string_view name;
    if (!mailboxName(mailboxIndex, name)) return std::nullopt;
    return std::optional<MailboxStores>(std::in_place, folder_, std::string(name));
}

bool DuplicateStores::IsSenderAllowed(std::string_view address) const {
    return !LineStore::contains(folder_.fileSystem(), folder_.sendersFile(), address);
}

bool DuplicateStores::isUidlDisabled() const {
    return TextFileReader(folder_.fileSystem(), folder_.uidlSwitchFile()).isOpen();
}
