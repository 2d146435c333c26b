// GreetingWait: how long a session waits for its server's greeting, and what it says meanwhile.
//
// Servers greet at once, but some delay the greeting on purpose (against spam senders), and
// RFC 5321 gives an SMTP server five minutes for it. A port that expects TLS from the start, used
// in plain, stays silent for good: there the wait ends after the first answer's usual limit, so
// that the hint comes while the admin still watches. Elsewhere the session waits the whole
// allowance and says, once that limit has passed, that it is still waiting and why that may be.
// Pure functions.
#pragma once

#include <string>

#include "protocol/VqTimeLimits.h"

namespace GreetingWait {

// `limits` with the greeting's limit set: the first answer's usual limit for a TLS port used in
// plain (`plainOnTlsPort`), else `allowedMilliseconds` unless the limits already name one.
VqTimeLimits limitsFor(VqTimeLimits limits, bool plainOnTlsPort, int allowedMilliseconds);

// The line logged when the greeting of `server` has not begun within the first answer's usual
// limit; `tlsHint` says what to change should the port expect TLS from the start.
std::string stillWaiting(const std::string& server, const VqTimeLimits& limits,
                         const std::string& tlsHint);

}  // namespace GreetingWait
