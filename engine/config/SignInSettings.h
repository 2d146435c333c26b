// SignInSettings: how one mailbox signs in at its POP3 server, and the settings of every mailbox
// that does not use its password, keyed by the mailbox's server text and user name.
//
// VLQRIN.CFG has no room for these settings: they live in the work folder's sign-in settings file
// (SignInFile.h), and a mailbox without an entry there signs in with its password. The key is the
// server text and the user name exactly as VLQRIN.CFG stores them, so a mailbox keeps its
// settings when its row moves in the list. Empty texts mean "the provider kind's default" (see
// SignInField.h); the token engine fills in the endpoints and scopes of each kind. Plain values,
// not synchronised.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/config/SignInMethod.h"

struct MailboxEntry;

struct SignInSettings {
    // Used for a Microsoft sign-in that names no tenant: any work, school or personal account.
    static constexpr std::string_view kDefaultMicrosoftTenant = "common";

    SignInMethod method = SignInMethod::Password;
    std::string clientId;      // the application the office registered at the provider
    std::string clientSecret;  // optional, but for app-only; never shown or logged
    std::string tenant;        // Microsoft only: common, organizations, consumers, an id or domain
    std::string authorizeUrl;  // overrides of the provider kind's endpoints (all given for custom)
    std::string tokenUrl;
    std::string deviceUrl;
    std::string scope;  // an override of the kind's scope (required for custom)

    // The tenant a Microsoft sign-in uses: the one given, else "common".
    std::string effectiveTenant() const {
        return tenant.empty() ? std::string(kDefaultMicrosoftTenant) : tenant;
    }

    friend bool operator==(const SignInSettings&, const SignInSettings&) = default;
};

// The settings of one mailbox with the key that finds it.
struct MailboxSignIn {
    std::string server;   // MailboxEntry::server, byte for byte
    std::string mailbox;  // MailboxEntry::mailbox (the POP3 user name), byte for byte
    SignInSettings settings;

    friend bool operator==(const MailboxSignIn&, const MailboxSignIn&) = default;
};

class SignInList {
public:
    // The settings of the mailbox with this server text and user name; the password method
    // (and nothing else) when the list has none.
    SignInSettings find(std::string_view server, std::string_view mailbox) const;
    SignInSettings find(const MailboxEntry& mailbox) const;

    // Keeps `settings` for the mailbox, replacing what it had. The password method keeps
    // nothing: the entry is removed, whatever other fields `settings` holds.
    void set(std::string_view server, std::string_view mailbox, const SignInSettings& settings);

    // The entries, each key once, none with the password method, in the order they were set.
    const std::vector<MailboxSignIn>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    friend bool operator==(const SignInList&, const SignInList&) = default;

private:
    std::vector<MailboxSignIn> entries_;
};
