// Clock: the one seam through which the gateway reads the current local time.
//
// Run control, the activity log's day change and the schedule ask a Clock for "now" instead of
// asking the system, so tests can pass a ManualClock and jump past midnight or over hours without
// sleeping. Implementations must be safe to call from any thread.
#pragma once

#include "platform/LocalTime.h"

class Clock {
public:
    virtual ~Clock() = default;

    // The current local date and time.
    virtual LocalTime now() const = 0;
};
