// OAuthProviderStandin: the identity provider of the OAuth2 tests (oauth_provider_standin.py,
// standard-library Python): authorize, token, device authorization and RFC 7662 introspection
// for Dovecot's oauth2 passdb, plus control endpoints to set what it does next. A child process
// on a port of 127.0.0.1 it picks itself; the test plays the person's browser through
// Authorize and Visit. Used by one thread; its requests are plain HTTP on loopback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/peers/PeerProcess.h"

class OAuthProviderStandin {
public:
    // Starts the stand-in logging to folder/oauth-standin.log and waits until it listens.
    bool Start(const std::string& folder);
    void Stop() { process.Stop(); }
    const std::string& Error() const { return error; }
    uint16_t Port() const { return port; }
    // "http://127.0.0.1:PORT"; endpoints are BaseUrl() + "/authorize", "/token", "/devicecode"
    // and "/introspect".
    std::string BaseUrl() const;

    // What the next replies are.
    bool SetAccessLifetime(int seconds);
    bool SetUser(const std::string& name);
    bool RevokeRefreshTokens(const std::string& user);
    bool FailNextWithMalformedJson();
    bool FailNextWithStatus(int status, const std::string& error = "server_error",
                            const std::string& description = "");
    bool ApproveDevice(const std::string& userCode);

    // Requests to "authorize", "token", "devicecode" or "introspect" so far.
    int Count(const std::string& endpoint) const;
    // A parameter of the last authorization request; empty when absent.
    std::string LastAuthorizeParameter(const std::string& name) const;
    // Every code, token, device code, verifier and secret the stand-in issued or was sent.
    std::vector<std::string> Secrets() const;

    // The browser's first step: GETs the authorization URL and returns where the stand-in
    // redirects it (the loopback address with code and state); empty on failure.
    std::string Authorize(const std::string& authorizationUrl) const;
    // The browser's second step: GETs `url`; the status, or 0 when there was no answer.
    static long Visit(const std::string& url, std::string* body = nullptr);

private:
    bool Control(const std::string& name, const std::string& form) const;
    std::string Get(const std::string& path) const;

    PeerProcess process;
    uint16_t port = 0;
    std::string error;
};
