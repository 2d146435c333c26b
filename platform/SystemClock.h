// SystemClock: the Clock of the running program, reading the system's local time.
//
// Stateless and safe to call from any thread (it uses localtime_r).
#pragma once

#include "platform/Clock.h"

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};
