// MailboxStores: the UIDL and message-id stores of one mailbox for the length of a download
// session (see DuplicateStores for the files and their rules).
//
// Read once when the session starts, looked up and added to in memory, and written once before
// QUIT, so that a message costs the same whether the store holds ten keys or ten thousand. Until
// the stores are saved, the keys of the session's pairs are kept in their ids files beside the
// pairs (PairIds), so a session that ends early loses none of them. One object per session, on
// the POP3 worker thread; mailboxes with the same user name share the files, and their sessions
// follow one another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/files/WorkFolder.h"
#include "engine/stores/KeyStore.h"

class MailboxStores {
public:
    // `mailboxName` is the mailbox's POP3 user name.
    MailboxStores(WorkFolder folder, std::string mailboxName);

    // Reads both stores; the error of one that exists but cannot be read (the session must then
    // queue nothing: it could neither tell duplicates nor store keys without losing lines).
    Status load();

    // False at once for an empty key.
    bool isDuplicateUidl(std::string_view uid) const;
    bool isDuplicateMessageId(std::string_view key) const;

    // In memory until save; a corruption for a key holding a line feed.
    Status rememberUidl(std::string_view uid);
    Status rememberMessageId(std::string_view key);

    // Writes each store that changed, keeping the newest DuplicateStores::windowFor(
    // `messagesInMailbox`) keys; each is on the disk, bytes and name, when its save returns. Ok
    // with nothing done when nothing changed. The first failure, naming its file; a
    // store written before it keeps its new keys.
    Status save(std::size_t messagesInMailbox);

private:
    WorkFolder folder_;
    std::string name_;
    KeyStore uidls_;
    KeyStore messageIds_;
};
