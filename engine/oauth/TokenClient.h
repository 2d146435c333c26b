// TokenClient: the requests to an identity provider's token and device endpoints (RFC 6749,
// RFC 7636, RFC 8628): the authorization-code exchange, a refresh, client credentials, and the
// start and one poll of a device-code sign-in. Replies are read with nlohmann-json.
//
// Each call makes one request and fills its result only when the status is ok. Failures: the
// provider could not be reached, answered 429 or 5xx, or sent something that is not a token:
// Temporary; it refused with an OAuth2 error (invalid_grant and the like): NeedsSignIn, with the
// error, the AADSTS number where there is one, and what to do; a device code not yet entered:
// Pending. No text holds what was sent or received in secret. One thread at a time per object.
#pragma once

#include <cstdint>
#include <string>

#include "engine/oauth/HttpClient.h"
#include "engine/oauth/OAuthProvider.h"
#include "engine/oauth/OAuthStatus.h"

struct TokenSet {
    std::string accessToken;
    std::string refreshToken;    // empty when the provider sent none (client credentials)
    std::int64_t expiresIn = 0;  // seconds from the reply
    std::string accountName;     // from an id_token when the provider sent one; else empty
};

struct DeviceAuthorization {
    std::string deviceCode;       // secret: never shown
    std::string userCode;         // what the person types
    std::string verificationUri;  // where they type it
    std::string message;          // the provider's own instructions, when it sends them
    std::int64_t expiresIn = 900;
    std::int64_t interval = 5;  // seconds between polls (RFC 8628 section 3.2)
};

class TokenClient {
public:
    TokenClient(OAuthProvider provider, HttpClient http = HttpClient())
        : provider_(std::move(provider)), http_(http) {}

    const OAuthProvider& provider() const { return provider_; }

    OAuthStatus exchangeCode(const std::string& code, const std::string& verifier,
                             const std::string& redirectUri, TokenSet& tokens) const;
    OAuthStatus refresh(const std::string& refreshToken, TokenSet& tokens) const;
    OAuthStatus clientCredentials(TokenSet& tokens) const;

    // Invalid when the provider has no device endpoint (Google).
    OAuthStatus startDevice(DeviceAuthorization& device) const;
    // One poll. Pending while the code is not yet entered; `slowDown` is set when the provider
    // asked for longer pauses (the caller adds 5 s to its interval).
    OAuthStatus pollDevice(const DeviceAuthorization& device, TokenSet& tokens,
                           bool& slowDown) const;

private:
    OAuthStatus requestTokens(const char* what, FormFields fields, TokenSet& tokens,
                              bool* slowDown = nullptr) const;
    void addClient(FormFields& fields) const;

    OAuthProvider provider_;
    HttpClient http_;
};
