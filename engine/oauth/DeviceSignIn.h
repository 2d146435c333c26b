// DeviceSignIn: a person's sign-in with a device code (RFC 8628), for a gateway without a
// browser: start() asks the provider for a code, which the caller shows (log, dialog, terminal)
// with the address to enter it at; wait() polls at the provider's pace until the person has
// entered it, the code expired, or the waiter says stop, then keeps the tokens in the store.
// One thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "engine/oauth/SignIn.h"

class DeviceSignIn {
public:
    // Pauses `seconds` before the next poll; false ends the wait (cancelled). The default sleeps.
    using Waiter = std::function<bool(std::int64_t seconds)>;

    DeviceSignIn(TokenClient client, TokenStore store, std::string server, std::string mailboxName);

    OAuthStatus start();
    // What to show; valid after start(). Its deviceCode is secret and is never shown.
    const DeviceAuthorization& device() const { return device_; }
    // "To sign in, open URL and enter the code CODE": for the log and the terminal.
    std::string instructions() const;

    OAuthStatus wait(SignedIn& signedIn, const Waiter& waiter = sleepingWaiter);

    static bool sleepingWaiter(std::int64_t seconds);

private:
    TokenClient client_;
    TokenStore store_;
    std::string server_;
    std::string mailboxName_;
    DeviceAuthorization device_;
};
