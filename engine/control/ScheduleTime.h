// ScheduleTime: the schedule's date-times, local times as days since 1899-12-30 (OleDate).
//
// Pure functions over a Clock; safe from any thread.
#pragma once

#include <string>

#include "engine/config/ConfigTime.h"
#include "platform/Clock.h"

class ScheduleTime {
public:
    static double now(const Clock& clock);
    // Now plus the interval's hours/24 + minutes/1440 + seconds/86400 days (an invalid interval
    // counts -1 each, so the result lies 1 h 1 min 1 s in the past).
    static double after(const Clock& clock, const ConfigTime& interval);
    // True when `time` lies before `other` by half a second or more: the times are whole
    // seconds, and a sum of days may miss the exact second by a rounding error.
    static bool isBefore(double time, double other);
    // "%H:%M:%S" of a schedule time; "00:00:00" for a value that is no date.
    static std::string clockText(double time);
};
