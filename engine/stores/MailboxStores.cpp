/*
 * Holds the UIDL and message-id KeyStores of one mailbox and finds their files in the work folder
 * by mailbox name. load() must run before any lookup or add. save() writes only the stores that
 * changed, the message ids first. Each store goes through its own temporary path, and both use one
 * keep window derived from the mailbox's message count.
 */
#include "engine/stores/MailboxStores.h"

#include <memory>

#include "engine/stores/DuplicateStores.h"

MailboxStores::MailboxStores(WorkFolder folder, std::string mailboxName)
    : folder_(std::move(folder)), name_(std::move(mailboxName)) {}

Status MailboxStores::load() {
    FileSystem& files = folder_.fileSystem();
    Status loaded = uidls_.load(files, folder_.uidlStore(name_));
    // The message-id store is read only when the UIDL store loaded, so the error returned is
    // always the first one.
    if (loaded.ok()) loaded = messageIds_.load(files, folder_.messageIdStore(name_));
    return loaded;
}

bool MailboxStores::isDuplicateUidl(std::string_view uid) const {
    return !uid.empty() && uidls_.contains(uid);
}

bool MailboxStores::isDuplicateMessageId(std::string_view key) const {
    return !key.empty() && messageIds_.contains(key);
}

Status MailboxStores::rememberUidl(std::string_view uid) {
    return uidls_.add(uid, folder_.uidlStore(name_));
}

Status MailboxStores::rememberMessageId(std::string_view key) {
    return messageIds_.add(key, folder_.messageIdStore(name_));
}

Status MailboxStores::save(std::size_t messagesInMailbox) {
    if (!uidls_.changed() && !messageIds_.changed()) return {};
    FileSystem& files = folder_.fileSystem();
    const std::size_t keep = DuplicateStores::windowFor(messagesInMailbox);
    if (messageIds_.changed()) {
        Status saved = messageIds_.save(files, folder_.messageIdStore(name_),
                                        folder_.messageIdStoreTemp(name_), keep);
        if (!saved.ok()) return saved;
    }
    if (uidls_.changed()) {
        Status saved =
            uidls_.save(files, folder_.uidlStore(name_), folder_.uidlStoreTemp(name_), keep);
        if (!saved.ok()) return saved;
    }
    return {};
}
