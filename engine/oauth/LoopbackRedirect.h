// LoopbackRedirect: where the browser comes back after a sign-in (RFC 8252 section 7.3): a
// listener on 127.0.0.1 and a free port that takes the browser's GET of the redirect address,
// reads its code after checking `state`, and answers a small page saying whether the sign-in
// went through. Requests without a sign-in answer (a browser's /favicon.ico) get 404 and the
// wait goes on; each request has a few seconds and 8 KB.
//
// The owner opens it, puts redirectUri() into the authorization URL and calls waitForCode on one
// thread; cancel() may be called from any thread. Closed by its destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/oauth/OAuthStatus.h"

class LoopbackRedirect {
public:
    static constexpr std::size_t kMaxRequestBytes = 8192;

    LoopbackRedirect() = default;
    ~LoopbackRedirect();
    LoopbackRedirect(const LoopbackRedirect&) = delete;
    LoopbackRedirect& operator=(const LoopbackRedirect&) = delete;

    // Starts listening; Temporary with the system's reason when it cannot.
    OAuthStatus open();
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT/".
    std::string redirectUri() const;

    // Waits up to `timeout` for the redirect and sets `code`. Temporary when the time ran out or
    // the wait was cancelled; otherwise as codeFromQuery.
    OAuthStatus waitForCode(std::string_view expectedState, std::chrono::milliseconds timeout,
                            std::string& code);
    // Ends a wait in progress (or the next one) at once.
    void cancel() { cancelled_ = true; }

private:
    enum class Outcome { NotASignIn, Done };
    Outcome handle(int connection, std::string_view expectedState, std::string& code,
                   OAuthStatus& status);

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> cancelled_{false};
};
