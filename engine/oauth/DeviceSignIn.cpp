/*
 * Drives a device-code sign-in: start() gets the device and user codes, and wait() loops, pausing
 * through the waiter and then polling the token endpoint, until tokens arrive, the provider
 * refuses, the time runs out or the waiter says stop. Tokens then go to keepSignIn.
 */
#include "engine/oauth/DeviceSignIn.h"

#include <chrono>
#include <thread>

#include "engine/oauth/AccessTokenSource.h"

namespace {

constexpr std::int64_t kSlowDownStep = 5;  // RFC 8628 section 3.5

}  // namespace

DeviceSignIn::DeviceSignIn(TokenClient client, TokenStore store, std::string server,
                           std::string mailboxName)
    : client_(std::move(client)),
      store_(std::move(store)),
      server_(std::move(server)),
      mailboxName_(std::move(mailboxName)) {}

bool DeviceSignIn::sleepingWaiter(std::int64_t seconds) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true;
}

OAuthStatus DeviceSignIn::start() {
    return client_.startDevice(device_);
}

std::string DeviceSignIn::instructions() const {
    return "To sign in " + mailboxName_ + ", open " + device_.verificationUri +
           " and enter the code " + device_.userCode;
}

OAuthStatus DeviceSignIn::wait(SignedIn& signedIn, const Waiter& waiter) {
    std::int64_t interval = device_.interval;
    std::int64_t waited = 0;
    for (;;) {
        // Time is the sum of the pauses, not the clock: with interval 5 and expiresIn 900 the loop
        // gives up after 180 polls, or fewer when slow_down lengthens the pauses.
        if (waited >= device_.expiresIn) {
            return OAuthStatus(OAuthStatus::Code::NeedsSignIn, "The code was not entered in time",
                               "Sign in again");
        }
        if (!waiter(interval)) {
            return OAuthStatus(OAuthStatus::Code::Temporary, "The sign-in was cancelled");
        }
        waited += interval;
        const std::int64_t now = AccessTokenSource::systemClock();
        TokenSet tokens;
        bool slowDown = false;
        OAuthStatus polled = client_.pollDevice(device_, tokens, slowDown);
        if (polled.code() == OAuthStatus::Code::Pending) {
            // slow_down raises the pause for every later poll, from 5 to 10 seconds on the first
            // one.
            if (slowDown) interval += kSlowDownStep;
            continue;
        }
        // Any other failure from the poll ends the wait with that status as it is.
        if (!polled) return polled;
        return keepSignIn(client_, store_, server_, mailboxName_, tokens, now, signedIn);
    }
}
