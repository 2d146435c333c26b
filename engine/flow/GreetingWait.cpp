#include "engine/flow/GreetingWait.h"

#include "engine/text/FormatText.h"

namespace {

std::string durationText(int milliseconds) {
    if (milliseconds % 1000 == 0) return std::to_string(milliseconds / 1000) + " s";
    return std::to_string(milliseconds) + " ms";
}

}  // namespace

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
        server.c_str(), durationText(limits.firstAnswerMilliseconds).c_str(),
        durationText(limits.greetingMilliseconds).c_str(), tlsHint.c_str());
}

}  // namespace GreetingWait
