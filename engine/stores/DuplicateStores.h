// DuplicateStores: the files that keep a download session from queueing a message twice or
// taking mail of refused senders.
//
// Per mailbox (named by its POP3 user name, so mailboxes with the same name share them): the
// UIDL store "UIDL/<name>.uid" and the message-id store "<name>.msd", each newest first. For the
// whole work folder: the refused-sender list "senders.dat" (kept by hand, upper-case addresses)
// and the switch "disable.uidl". A store keeps the newest max(102, messages in the mailbox)
// keys, so messages left on the server are never queued twice. A file that cannot be read
// counts as empty; an update that cannot be written leaves the store as it was and says why.
// A download session reads and writes a mailbox's two stores once through forMailbox
// (MailboxStores). Everything goes through the work folder's FileSystem. Used by the POP3 worker
// thread; `config` must outlive this object.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/config/ConfigRecord.h"
#include "engine/files/WorkFolder.h"
#include "engine/stores/MailboxStores.h"

class DuplicateStores {
public:
    static constexpr std::size_t kMinimumEntries = 102;

    DuplicateStores(WorkFolder folder, const ConfigRecord& config);

    // Both stores of a mailbox for a download session, not read yet (see MailboxStores).
    // Nothing for an index outside 0..127.
    std::optional<MailboxStores> forMailbox(int mailboxIndex) const;

    // False when `address` is a line of senders.dat (exact, case-sensitive).
    bool IsSenderAllowed(std::string_view address) const;

    // True while "disable.uidl" exists and can be opened for reading.
    bool isUidlDisabled() const;

    // The number of entries a store keeps after an update: `messagesInMailbox` (the STAT count)
    // widens the window beyond 102 entries for large mailboxes.
    static std::size_t windowFor(std::size_t messagesInMailbox);

private:
    // The mailbox's user name; nothing for an index outside the slots.
    [[nodiscard]] bool mailboxName(int mailboxIndex, std::string_view& name) const;

    WorkFolder folder_;
    const ConfigRecord& config_;
};
