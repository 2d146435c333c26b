/*
 * Decides on each call whether the stored token can be handed out, must be renewed, or the mailbox
 * needs sign-in. The token file is loaded and saved through the store, and renewal goes through
 * the client.
 */
#include "engine/oauth/AccessTokenSource.h"

#include <ctime>

namespace {

// A token this close to its end is still worth a session when it cannot be renewed right now.
constexpr std::int64_t kUsableMargin = 60;

}  // namespace

std::int64_t AccessTokenSource::systemClock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

OAuthStatus AccessTokenSource::accessToken(std::string_view server, std::string_view mailboxName,
                                           std::string& accessToken, std::int64_t* expiry) const {
    const bool appOnly = client_.provider().kind == OAuthKind::MicrosoftAppOnly;
    StoredTokens stored;
    bool found = false;
    if (OAuthStatus s = store_.load(server, mailboxName, stored, found); !s) return s;
    const auto handOut = [&]() -> OAuthStatus {
        accessToken = stored.accessToken;
        if (expiry != nullptr) *expiry = stored.accessExpiry;
        return {};
    };
    // A standing mark returns before any request is made; it is marked reported so the caller can
    // tell a mark found here from one set by this call.
    if (found && stored.needsSignIn) {
        return OAuthStatus(OAuthStatus::Code::NeedsSignIn, stored.needsSignInReason)
            .markReported(true);
    }
    // App-only mailboxes need no refresh token, since clientCredentials renews them. Saving the
    // mark makes the next call stop at the check above.
    if (!appOnly && (!found || stored.refreshToken.empty())) {
        // Marked like a refused sign-in, so that it too is reported once.
        OAuthStatus notSignedIn(OAuthStatus::Code::NeedsSignIn,
                                "The mailbox " + std::string(mailboxName) + " is not signed in",
                                "Sign in from the mailbox editor, or with velquorin-config oauth "
                                "login");
        stored = StoredTokens{};
        stored.needsSignIn = true;
        stored.needsSignInReason = notSignedIn.toString();
        if (OAuthStatus s = store_.save(server, mailboxName, stored); !s) return s;
        return notSignedIn;
    }
    const std::int64_t now = now_();
    // With kRefreshMargin at 300 seconds, a token expiring 1000 seconds from now is handed out;
    // one with 200 seconds left is renewed.
    if (found && !stored.accessToken.empty() && stored.accessExpiry - now >= kRefreshMargin) {
        return handOut();
    }
    TokenSet fresh;
    OAuthStatus renewed =
        appOnly ? client_.clientCredentials(fresh) : client_.refresh(stored.refreshToken, fresh);
    if (!renewed) {
        // A refusal for good clears the token so it is never handed out again, and marks the file;
        // markReported(false) tells the caller this call set the mark.
        if (renewed.needsSignIn()) {
            stored.needsSignIn = true;
            stored.needsSignInReason = renewed.toString();
            stored.accessToken.clear();
            stored.accessExpiry = 0;
            if (OAuthStatus s = store_.save(server, mailboxName, stored); !s) return s;
            return renewed.markReported(false);
        }
        // On a temporary failure, a token with at least 60 seconds left is still used: 200 seconds
        // left is handed out, 30 seconds is not.
        if (found && !stored.accessToken.empty() && stored.accessExpiry - now >= kUsableMargin) {
            return handOut();
        }
        return renewed;
    }
    stored.accessToken = fresh.accessToken;
    // The provider's relative expiresIn becomes an absolute time, so later calls compare it with
    // their own now.
    stored.accessExpiry = now + fresh.expiresIn;
    // Providers that rotate send a new refresh token and void the old one; the others send none.
    if (!fresh.refreshToken.empty()) stored.refreshToken = fresh.refreshToken;
    if (!fresh.accountName.empty()) stored.accountName = fresh.accountName;
    stored.lastRefresh = now;
    if (OAuthStatus s = store_.save(server, mailboxName, stored); !s) return s;
    return handOut();
}
