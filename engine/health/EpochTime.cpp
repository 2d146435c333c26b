/*
 * Converts a broken-down local time to seconds since the epoch through CivilCalendar's day counts,
 * and formats seconds back as local wall-clock text.
 */
#include "engine/health/EpochTime.h"

#include <cstdio>

#include "platform/CivilCalendar.h"

namespace EpochTime {

std::int64_t seconds(const LocalTime& time) {
    const long long days = CivilCalendar::daysFromCivil(time.year, time.month, time.day);
    // Subtracting the offset east of UTC turns local time into UTC: 10:00 local with offset 3600
    // gives 09:00 UTC of that day.
    return days * 86400 + time.hour * 3600 + time.minute * 60 + time.second - time.utcOffsetSeconds;
}

std::string localDate(const LocalTime& time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
    return text;
}

std::string format(std::int64_t seconds, long utcOffsetSeconds) {
    if (seconds == 0) return "never";
    const long long local = seconds + utcOffsetSeconds;
    long long days = local / 86400;
    long long rest = local % 86400;
    // Division truncates toward zero, so a moment before the epoch leaves a negative rest: local
    // -1 gives days 0 and rest -1, corrected here to day -1 at 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilCalendar::civilFromDays(days, year, month, day);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02lld:%02lld:%02lld", year, month, day,
                  rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

}  // namespace EpochTime
