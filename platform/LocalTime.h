// LocalTime: one moment as the local wall clock shows it, broken down into calendar fields.
//
// A plain value, safe to copy between threads. Produced by a Clock; the engine formats log lines,
// file names and schedule times from it.
#pragma once

#include <compare>

struct LocalTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60 (a leap second may show as 60)
    // Seconds east of UTC in effect at this moment (for example 3600 for CET).
    long utcOffsetSeconds = 0;

    // Ordering by the wall-clock fields only; the offset does not take part.
    friend constexpr auto operator<=>(const LocalTime& a, const LocalTime& b) {
        if (auto c = a.year <=> b.year; c != 0) return c;
        if (auto c = a.month <=> b.month; c != 0) return c;
        if (auto c = a.day <=> b.day; c != 0) return c;
        if (auto c = a.hour <=> b.hour; c != 0) return c;
        if (auto c = a.minute <=> b.minute; c != 0) return c;
        return a.second <=> b.second;
    }
    friend constexpr bool operator==(const LocalTime& a, const LocalTime& b) {
        return (a <=> b) == 0;
    }
};
