// OleDate: date-times as days since 1899-12-30 00:00 (the OLE automation date).
//
// The configuration's intervals and the schedule's next download time are such values. Before
// 1899-12-30 the whole days count backwards while the time of day still counts forwards
// (-1.25 is 1899-12-29 06:00), as in the format's definition. Values are read to the nearest
// second. Pure functions, safe from any thread.
#pragma once

#include <optional>

#include "platform/LocalTime.h"

class OleDate {
public:
    // The range the format admits: 0100-01-01 to 9999-12-31 23:59:59.
    static constexpr double kMin = -657434.0;
    static constexpr double kMax = 2958465.99999999;

    static double fromLocalTime(const LocalTime& time);
    // The calendar fields of a date-time (utcOffsetSeconds 0); nothing for NaN, infinities and
    // values outside the range.
    static std::optional<LocalTime> toLocalTime(double date);
    // Hours, minutes and seconds of the time of day; false for an unusable value.
    [[nodiscard]] static bool timeOfDay(double date, int& hours, int& minutes, int& seconds);
};
