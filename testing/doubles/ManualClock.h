// ManualClock: a Clock whose time only changes when a test sets or advances it.
//
// Tests hand it to the engine in place of SystemClock so that day changes and long schedules run
// instantly and deterministically. Any thread may read or change it.
#pragma once

#include "platform/Clock.h"
#include "platform/Mutex.h"

class ManualClock final : public Clock {
public:
    explicit ManualClock(const LocalTime& start = {});

    LocalTime now() const override;

    void set(const LocalTime& time);
    // Moves the clock forward (or back, for a negative count) across minutes, hours and days,
    // keeping the calendar valid.
    void advanceSeconds(long long seconds);

private:
    mutable Mutex mutex_;
    LocalTime now_ GUARDED_BY(mutex_);
};
