/*
 * Sets the greeting's time limit on a copy of the session's limits, and builds the line logged
 * while that greeting is late.
 */
#include "engine/flow/GreetingWait.h"

#include "engine/text/FormatText.h"

namespace GreetingWait {

VqTimeLimits limitsFor(VqTimeLimits limits, bool plainOnTlsPort, int allowedMilliseconds) {
    if (plainOnTlsPort) {
        limits.greetingMilliseconds = limits.firstAnswerMilliseconds;
    } else if (limits.greetingMilliseconds == 0) {
        limits.greetingMilliseconds = allowedMilliseconds;
    }
    return limits;
}

std::string stillWaiting(const std::string& server, const VqTimeLimits& limits,
                         const std::string& tlsHint) {
    return formatText(
        "No greeting from %s after %s; still waiting up to %s in all (a server may delay its "
        "greeting on purpose; if this port expects TLS from the start, %s)",
        server.c_str(), VqTimeLimits::durationText(limits.firstAnswerMilliseconds).c_str(),
        VqTimeLimits::durationText(limits.greetingMilliseconds).c_str(), tlsHint.c_str());
}

}  // namespace GreetingWait
