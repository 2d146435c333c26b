/*
 * Decides how each download session logs in. prepare reads the mailbox's sign-in settings and, for
 * OAuth2, gets an access token through a token client and the token store. tokenRefused zeroes the
 * stored token's expiry so that the next prepare renews it.
 */
#include "engine/control/OAuthMailboxLogin.h"

#include "engine/config/MailboxEntry.h"
#include "engine/config/Settings.h"
#include "engine/oauth/AccessTokenSource.h"
#include "engine/oauth/MailboxClient.h"
#include "engine/oauth/TokenStore.h"

OAuthMailboxLogin::OAuthMailboxLogin(WorkFolder folder, HttpClient http)
    : folder_(std::move(folder)), http_(http) {}

MailboxLogin::Answer OAuthMailboxLogin::prepare(const MailboxEntry& mailbox) {
    Answer answer;
    MailboxSettingsList mailboxes;
    if (Status loaded = Settings::loadMailboxes(folder_, mailboxes); !loaded.ok()) {
        // Which mailboxes use OAuth2 cannot be told: none is logged in to with a guess.
        answer.way = Way::Unavailable;
        answer.reason = loaded.toString();
        return answer;
    }
    const SignInSettings settings = mailboxes.find(mailbox).signIn;
    // Methods other than OAuth2 get the Answer as built, with no token.
    if (!usesOAuth2(settings.method)) return answer;

    TokenClient client(OAuthProvider{}, http_);
    OAuthStatus status = mailboxTokenClient(settings, http_, client);
    if (status.ok()) {
        const AccessTokenSource source(TokenStore(folder_), client);
        status = source.accessToken(mailbox.server.view(), mailbox.mailbox.view(),
                                    answer.accessToken, &answer.tokenExpiry);
    }
    if (status.ok()) {
        answer.way = Way::Token;
        answer.user = std::string(mailbox.mailbox.view());
    } else {
        // A status that needs sign-in becomes NeedsSignIn and any other becomes Unavailable;
        // firstReport is true unless the status was already reported, so the reason is told once.
        answer.way = status.needsSignIn() ? Way::NeedsSignIn : Way::Unavailable;
        answer.reason = status.toString();
        answer.firstReport = !status.alreadyReported();
        answer.accessToken.clear();
    }
    return answer;
}

void OAuthMailboxLogin::tokenRefused(const MailboxEntry& mailbox, const std::string&) {
    const TokenStore store(folder_);
    StoredTokens tokens;
    bool found = false;
    // Nothing is marked when the store cannot be read or holds no tokens for this mailbox.
    if (!store.load(mailbox.server.view(), mailbox.mailbox.view(), tokens, found).ok() || !found) {
        return;
    }
    // Only the expiry is zeroed; the rest of the stored tokens is saved back unchanged.
    tokens.accessExpiry = 0;
    (void)store.save(mailbox.server.view(), mailbox.mailbox.view(), tokens);
}
