/*
 * Runs the code-and-PKCE sign-in in two stages: start() makes a fresh verifier and state, opens
 * the loopback listener and builds the address; then waitForBrowser or completeWithPasted obtains
 * a code, and both go through finish(), which exchanges it and keeps the tokens. The verifier,
 * state and redirect address kept by start() are what the later calls check and send, so start()
 * must succeed first.
 */
#include "engine/oauth/BrowserSignIn.h"

#include "engine/oauth/AccessTokenSource.h"
#include "engine/oauth/AuthorizationRequest.h"
#include "engine/oauth/Pkce.h"

BrowserSignIn::BrowserSignIn(TokenClient client, TokenStore store, std::string server,
                             std::string mailboxName)
    : client_(std::move(client)),
      store_(std::move(store)),
      server_(std::move(server)),
      mailboxName_(std::move(mailboxName)) {}

OAuthStatus BrowserSignIn::start() {
    // Kinds without an authorization endpoint, such as the app-only kind or a custom provider with
    // only a device endpoint, stop here before any port is taken.
    if (client_.provider().authorizeUrl.empty()) {
        return OAuthStatus(OAuthStatus::Code::Invalid,
                           std::string(providerName(client_.provider().kind)) +
                               " mailboxes have no sign-in in the browser");
    }
    // The listener opens before the URL is built because the redirect address carries the port it
    // got.
    if (OAuthStatus s = loopback_.open(); !s) return s;
    verifier_ = Pkce::makeVerifier();
    state_ = Pkce::makeState();
    AuthorizationRequest request;
    request.redirectUri = loopback_.redirectUri();
    request.state = state_;
    request.codeChallenge = Pkce::challengeS256(verifier_);
    request.loginHint = mailboxName_;
    url_ = ::authorizationUrl(client_.provider(), request);
    return {};
}

OAuthStatus BrowserSignIn::waitForBrowser(std::chrono::milliseconds timeout, SignedIn& signedIn) {
    std::string code;
    if (OAuthStatus s = loopback_.waitForCode(state_, timeout, code); !s) return s;
    return finish(code, signedIn);
}

OAuthStatus BrowserSignIn::completeWithPasted(std::string_view pasted, SignedIn& signedIn) {
    std::string code;
    if (OAuthStatus s = codeFromPasted(pasted, state_, code); !s) return s;
    return finish(code, signedIn);
}

OAuthStatus BrowserSignIn::finish(const std::string& code, SignedIn& signedIn) {
    const std::int64_t now = AccessTokenSource::systemClock();
    TokenSet tokens;
    // The redirect address sent here is the same one the URL carried, which the token endpoint
    // checks against the code.
    if (OAuthStatus s = client_.exchangeCode(code, verifier_, loopback_.redirectUri(), tokens);
        !s) {
        return s;
    }
    return keepSignIn(client_, store_, server_, mailboxName_, tokens, now, signedIn);
}
