// CivilCalendar: conversions between proleptic Gregorian dates and day counts since 1970-01-01.
//
// Pure functions, safe from any thread. Used by the manual clock to step across days and by the
// engine's OLE date arithmetic.
#pragma once

class CivilCalendar {
public:
    // Days since 1970-01-01 of the given date (negative before it). month 1..12, day 1..31.
    static long long daysFromCivil(long long year, int month, int day);
    // The date of a day count since 1970-01-01.
    static void civilFromDays(long long days, int& year, int& month, int& day);
};
