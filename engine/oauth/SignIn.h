// The end of every sign-in flow: the tokens a provider gave are checked and written to the
// mailbox's token file, replacing whatever was there (a "needs sign-in" mark included). Also the
// whole sign-in of an app-only mailbox, which needs no person. Any thread; one sign-in per
// mailbox at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/oauth/OAuthStatus.h"
#include "engine/oauth/TokenClient.h"
#include "engine/oauth/TokenStore.h"

struct SignedIn {
    std::string accountName;        // the provider's name for the account, else the mailbox's
    std::int64_t accessExpiry = 0;  // seconds since the epoch
};

// Keeps `tokens` for the mailbox. Invalid when a person's sign-in brought no refresh token (it
// would end within the hour).
OAuthStatus keepSignIn(const TokenClient& client, const TokenStore& store, std::string_view server,
                       std::string_view mailboxName, const TokenSet& tokens, std::int64_t now,
                       SignedIn& signedIn);

// Signs an app-only mailbox in with the app's credentials and keeps the token.
OAuthStatus signInAppOnly(const TokenClient& client, const TokenStore& store,
                          std::string_view server, std::string_view mailboxName,
                          SignedIn& signedIn);
