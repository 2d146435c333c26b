// BrowserSignIn: a person's sign-in with an authorization code and PKCE, for the desktop's
// "Sign in..." button and the headless `oauth login`.
//
// start() makes the verifier and state, opens the loopback listener and builds the address to
// open. Then either waitForBrowser (the browser runs on this machine: the desktop opens the
// address, the loopback takes the answer) or completeWithPasted (the headless tool printed the
// address and the person pastes back where the browser ended, or the code). Either one
// exchanges the code and keeps the tokens in the store. One thread drives it; cancel() may come
// from any thread. A terminal that both listens and reads a paste runs waitForBrowser on a
// second thread; when a paste comes first it calls cancel() and lets that wait end before
// completeWithPasted, so the code is exchanged once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "engine/oauth/LoopbackRedirect.h"
#include "engine/oauth/SignIn.h"

class BrowserSignIn {
public:
    BrowserSignIn(TokenClient client, TokenStore store, std::string server,
                  std::string mailboxName);

    // Invalid when the provider has no authorization endpoint; Temporary when no port is free.
    OAuthStatus start();
    // The address for the browser; valid after start().
    const std::string& authorizationUrl() const { return url_; }

    OAuthStatus waitForBrowser(std::chrono::milliseconds timeout, SignedIn& signedIn);
    OAuthStatus completeWithPasted(std::string_view pasted, SignedIn& signedIn);
    void cancel() { loopback_.cancel(); }

private:
    OAuthStatus finish(const std::string& code, SignedIn& signedIn);

    TokenClient client_;
    TokenStore store_;
    std::string server_;
    std::string mailboxName_;
    LoopbackRedirect loopback_;
    std::string verifier_;
    std::string state_;
    std::string url_;
};
