#include "engine/stores/DuplicateStores.h"

#include <algorithm>

#include "engine/files/TextFileReader.h"
#include "engine/stores/KeyStore.h"
#include "engine/stores/LineStore.h"

DuplicateStores::DuplicateStores(WorkFolder folder, const ConfigRecord& config)
    : folder_(std::move(folder)), config_(config) {}

bool DuplicateStores::mailboxName(int mailboxIndex, std::string_view& name) const {
    if (mailboxIndex < 0 || static_cast<std::size_t>(mailboxIndex) >= ConfigRecord::kSlots)
        return false;
    name = config_.mailbox(static_cast<std::size_t>(mailboxIndex)).mailbox.view();
    return true;
}

std::size_t DuplicateStores::windowFor(std::size_t messagesInMailbox) {
    return std::max(kMinimumEntries, messagesInMailbox);
}

bool DuplicateStores::IsDuplicateUidl(int mailboxIndex, std::string_view uid) const {
    std::string_view name;
    if (uid.empty() || !mailboxName(mailboxIndex, name)) return false;
    return LineStore::contains(folder_.fileSystem(), folder_.uidlStore(name), uid);
}

bool DuplicateStores::IsDuplicateMessageId(int mailboxIndex, std::string_view key) const {
    std::string_view name;
    if (key.empty() || !mailboxName(mailboxIndex, name)) return false;
    return LineStore::contains(folder_.fileSystem(), folder_.messageIdStore(name), key);
}

Status DuplicateStores::rememberNow(const std::string& path, const std::string& tempPath,
                                    std::string_view key, std::size_t messagesInMailbox) const {
    KeyStore store;
    FileSystem& files = folder_.fileSystem();
    Status status = store.load(files, path);
    if (status.ok()) status = store.add(key, path);
    if (status.ok()) status = store.save(files, path, tempPath, windowFor(messagesInMailbox));
    return status;
}

Status DuplicateStores::RememberUidl(int mailboxIndex, std::string_view uid,
                                     std::size_t messagesInMailbox) const {
    std::string_view name;
    if (!mailboxName(mailboxIndex, name)) return {};
    return rememberNow(folder_.uidlStore(name), folder_.uidlStoreTemp(name), uid,
                       messagesInMailbox);
}

Status DuplicateStores::RememberMessageId(int mailboxIndex, std::string_view key,
                                          std::size_t messagesInMailbox) const {
    std::string_view name;
    if (!mailboxName(mailboxIndex, name)) return {};
    return rememberNow(folder_.messageIdStore(name), folder_.messageIdStoreTemp(name), key,
                       messagesInMailbox);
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
