// The browser side of a sign-in with an authorization code (RFC 6749 section 4.1, RFC 7636):
// the URL the person opens (the desktop opens it, the headless tool prints it), and reading the
// answer that comes back to the redirect address, either as the query of the loopback request
// or as what the person pastes: the whole address the browser ended on, or the bare code.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "engine/oauth/OAuthProvider.h"
#include "engine/oauth/OAuthStatus.h"

struct AuthorizationRequest {
    std::string redirectUri;  // http://127.0.0.1:PORT/
    std::string state;
    std::string codeChallenge;  // S256
    std::string loginHint;      // the mailbox, so the provider offers the right account; optional
};

// The authorization URL: the provider's endpoint with response_type=code, client_id,
// redirect_uri, scope, state, code_challenge, code_challenge_method=S256, the kind's extras and
// login_hint when given.
std::string authorizationUrl(const OAuthProvider& provider, const AuthorizationRequest& request);

// The code in a redirect's query ("code=...&state=..."). Invalid when the state is missing or is
// not `expectedState`, when there is no code, or when the provider sent an error instead
// (NeedsSignIn then, with its advice).
OAuthStatus codeFromQuery(std::string_view query, std::string_view expectedState,
                          std::string& code);

// The code in what a person pasted: an address with a query (checked as above) or a bare code.
OAuthStatus codeFromPasted(std::string_view pasted, std::string_view expectedState,
                           std::string& code);
