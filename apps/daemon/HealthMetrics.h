// HealthMetrics: the gateway's health in the Prometheus text exposition format (version 0.0.4),
// for the service's metrics endpoint.
//
// Per mailbox (labels `server` and `mailbox`): the time of the last successful check and of the
// last attempt, the failures in a row, the messages downloaded (a counter) and, with OAuth2
// sign-in, when the token expires and whether a person must sign in again. For the upload side:
// messages delivered and filed under FAILED (counters), messages waiting in RCV and in FAILED, the
// age of the oldest waiting message and the time of the last delivery. Times are Unix seconds,
// as the conventions want (`..._timestamp_seconds`); a time that never happened is left out
// rather than written as 0, so that `time() - metric` alerts do not fire on a new mailbox.
// A pure function; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/health/HealthState.h"

namespace healthMetrics {

// The body of a scrape, as of `now` (Unix seconds).
std::string render(const HealthState& health, std::int64_t now);

// The content type of that body.
inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace healthMetrics
