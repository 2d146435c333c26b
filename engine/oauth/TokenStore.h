// TokenStore: the OAuth2 tokens of each mailbox, one JSON file per server and mailbox name in the
// work folder's OAUTH folder (WorkFolder::oauthTokenFile).
//
// A file is written through a temporary name, synced and renamed over the old one, mode 0600, so
// a failed write leaves the old file as it was. A file that other users could read, or whose
// JSON is damaged, is reported (File, naming the file) and never read; it stays until a new
// sign-in writes a good one over it. Safe from several threads and processes at once; when two
// save one mailbox at the same time, each writes a whole file and the last rename wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files/WorkFolder.h"
#include "engine/oauth/OAuthStatus.h"

struct StoredTokens {
    std::string accessToken;
    std::int64_t accessExpiry = 0;  // seconds since the epoch (UTC)
    std::string refreshToken;
    std::string accountName;        // who signed in, for "Signed in as NAME"
    std::int64_t lastRefresh = 0;   // seconds since the epoch; 0 before the first refresh
    bool needsSignIn = false;       // refused for good: no request until a new sign-in
    std::string needsSignInReason;  // what the provider said and what to do (no secrets)
};

class TokenStore {
public:
    explicit TokenStore(WorkFolder folder) : folder_(std::move(folder)) {}

    const WorkFolder& folder() const { return folder_; }

    // Reads the mailbox's tokens; `found` is false (and the status ok) when it has no file.
    OAuthStatus load(std::string_view server, std::string_view mailboxName, StoredTokens& tokens,
                     bool& found) const;
    // Replaces the mailbox's file, creating OAUTH when needed.
    OAuthStatus save(std::string_view server, std::string_view mailboxName,
                     const StoredTokens& tokens) const;
    // Removes the mailbox's file (signing out); ok when there was none.
    OAuthStatus remove(std::string_view server, std::string_view mailboxName) const;

    static constexpr std::size_t kMaxFileBytes = 1 << 20;

private:
    WorkFolder folder_;
};
