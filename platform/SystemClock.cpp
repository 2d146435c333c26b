/*
 * Converts the current time to local calendar fields and UTC offset through localtime_r.
 */
#include "platform/SystemClock.h"

#include <ctime>

LocalTime SystemClock::now() const {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    LocalTime result;
    // When conversion fails, the LocalTime is returned as default-constructed, with no fields
    // filled.
    if (localtime_r(&t, &tm) == nullptr) return result;
    result.year = tm.tm_year + 1900;
    result.month = tm.tm_mon + 1;
    result.day = tm.tm_mday;
    result.hour = tm.tm_hour;
    result.minute = tm.tm_min;
    result.second = tm.tm_sec;
    result.utcOffsetSeconds = tm.tm_gmtoff;
    return result;
}
