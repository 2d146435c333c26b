// EpochTime: a local time as seconds since 1970-01-01 UTC, the unit of the health state's times.
//
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/LocalTime.h"

namespace EpochTime {

std::int64_t seconds(const LocalTime& time);

// "YYYY-MM-DD" of the local date, the day the health state's daily counts belong to.
std::string localDate(const LocalTime& time);

// "YYYY-MM-DD HH:MM:SS" in the given offset east of UTC, or "never" for 0.
std::string format(std::int64_t seconds, long utcOffsetSeconds);

}  // namespace EpochTime
