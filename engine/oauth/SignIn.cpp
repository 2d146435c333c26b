/*
 * Turns a provider's token reply into a stored record in the mailbox's token file and reports the
 * account and expiry through SignedIn. signInAppOnly gets its tokens with client credentials and
 * then takes the same path through keepSignIn.
 */
#include "engine/oauth/SignIn.h"

#include "engine/oauth/AccessTokenSource.h"

OAuthStatus keepSignIn(const TokenClient& client, const TokenStore& store, std::string_view server,
                       std::string_view mailboxName, const TokenSet& tokens, std::int64_t now,
                       SignedIn& signedIn) {
    const bool appOnly = client.provider().kind == OAuthKind::MicrosoftAppOnly;
    // Client credentials give no refresh token, so only app-only mailboxes may lack one; the
    // advice differs for Google.
    if (!appOnly && tokens.refreshToken.empty()) {
        return OAuthStatus(OAuthStatus::Code::Invalid,
                           "The identity provider gave no refresh token, so the sign-in would end "
                           "within the hour",
                           client.provider().kind == OAuthKind::Google
                               ? "Sign in again and allow offline access"
                               : "Add offline_access to the scope in the sign-in settings");
    }
    StoredTokens stored;
    stored.accessToken = tokens.accessToken;
    // The expiry is stored as an absolute time: now 1000 with expiresIn 3600 gives 4600.
    stored.accessExpiry = now + tokens.expiresIn;
    stored.refreshToken = tokens.refreshToken;
    stored.accountName = tokens.accountName.empty() ? std::string(mailboxName) : tokens.accountName;
    stored.lastRefresh = now;
    // signedIn is filled only after the save succeeds, so on a file error it is left as it was.
    if (OAuthStatus s = store.save(server, mailboxName, stored); !s) return s;
    signedIn.accountName = stored.accountName;
    signedIn.accessExpiry = stored.accessExpiry;
    return {};
}

OAuthStatus signInAppOnly(const TokenClient& client, const TokenStore& store,
                          std::string_view server, std::string_view mailboxName,
                          SignedIn& signedIn) {
    // The clock is read before the request, so the stored expiry comes early by the request's
    // duration rather than late.
    const std::int64_t now = AccessTokenSource::systemClock();
    TokenSet tokens;
    if (OAuthStatus s = client.clientCredentials(tokens); !s) return s;
    return keepSignIn(client, store, server, mailboxName, tokens, now, signedIn);
}
