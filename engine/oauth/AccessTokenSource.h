// AccessTokenSource: the access token a mailbox logs in with, asked for before each session.
//
// Hands back the stored token while it has at least kRefreshMargin left; otherwise refreshes it
// (or, for an app-only mailbox, asks for a new one with the app's credentials) and keeps the
// result, with the new refresh token in place of the old one when the provider rotates it. A
// refusal for good marks the mailbox "needs sign-in" in its token file; while the mark stands,
// no request is made at all (so a dead sign-in cannot lock the account), until a new sign-in
// writes a fresh file. A temporary failure (network, the provider's 5xx) changes nothing: the
// stored token is still used while it is valid, and the next session tries again.
//
// One object per mailbox or shared: it keeps copies of the store and the client (small values)
// and nothing else. Calls for one mailbox must not overlap (the download session runs one at a
// time).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/oauth/OAuthStatus.h"
#include "engine/oauth/TokenClient.h"
#include "engine/oauth/TokenStore.h"

class AccessTokenSource {
public:
    static constexpr std::int64_t kRefreshMargin = 5 * 60;  // seconds
    using Clock = std::function<std::int64_t()>;            // seconds since the epoch (UTC)

    AccessTokenSource(TokenStore store, TokenClient client, Clock now = systemClock)
        : store_(std::move(store)), client_(std::move(client)), now_(std::move(now)) {}

    // Sets `accessToken` for the mailbox (and `expiry`, when given, to when it expires), or says
    // why there is none: NeedsSignIn (not signed in, or marked; alreadyReported() tells a mark
    // found from one set by this call), Temporary, or File (the token file cannot be read or
    // written).
    OAuthStatus accessToken(std::string_view server, std::string_view mailboxName,
                            std::string& accessToken, std::int64_t* expiry = nullptr) const;

    static std::int64_t systemClock();

private:
    TokenStore store_;
    TokenClient client_;
    Clock now_;
};
