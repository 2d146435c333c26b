// TrustSettings: the CA files the TLS checks of the mailboxes trust besides the system's
// authorities: one default for every mailbox, and a mailbox's own, keyed as its sign-in settings
// are (server text and user name byte for byte, SignInSettings.h), so it stays with the mailbox
// when its row moves.
//
// A CA file adds its authorities to the system's, never replaces them: a company CA is "this CA as
// well". Empty texts mean "none". Kept in the work folder's TLS settings file (TrustFile.h),
// VLQRIN.CFG keeps its bytes. Plain values, not synchronised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MailboxEntry;

// One mailbox's own CA file with the key that finds it.
struct MailboxCaFile {
    std::string server;   // MailboxEntry::server, byte for byte
    std::string mailbox;  // MailboxEntry::mailbox, byte for byte
    std::string caFile;

    friend bool operator==(const MailboxCaFile&, const MailboxCaFile&) = default;
};

class TrustSettings {
public:
    // The default of every mailbox that names no CA file of its own.
    std::string defaultCaFile;

    // The CA file the mailbox's TLS check uses: its own, else the default; empty: none.
    std::string caFileFor(std::string_view server, std::string_view mailbox) const;
    std::string caFileFor(const MailboxEntry& mailbox) const;
    // The mailbox's own CA file; empty when it has none.
    std::string ownCaFile(std::string_view server, std::string_view mailbox) const;

    // Keeps `caFile` as the mailbox's own, replacing what it had; an empty one removes it.
    void setOwnCaFile(std::string_view server, std::string_view mailbox, const std::string& caFile);

    // The mailboxes' own CA files, each key once, in the order they were set.
    const std::vector<MailboxCaFile>& mailboxes() const { return mailboxes_; }
    bool empty() const { return defaultCaFile.empty() && mailboxes_.empty(); }

    friend bool operator==(const TrustSettings&, const TrustSettings&) = default;

private:
    std::vector<MailboxCaFile> mailboxes_;
};
