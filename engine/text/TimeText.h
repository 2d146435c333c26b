// TimeText: the fixed renderings of a local time used in logs, lists and file names.
//
// English month abbreviations whatever the locale. Pure functions, safe from any thread.
#pragma once

#include <string>

#include "platform/LocalTime.h"

class TimeText {
public:
    // "%H:%M:%S", e.g. "09:05:03".
    static std::string clock(const LocalTime& t);
    // "%d-%m %H:%M:%S", e.g. "05-12 09:05:03" (the activity list's first column).
    static std::string dayMonthClock(const LocalTime& t);
    // "%d%b%Y", e.g. "05Dec2026" (the date of a daily log file's name).
    static std::string logDate(const LocalTime& t);
    // "%04d%02d%02d-%02d%02d%02d", e.g. "20130307-090503" (a crash dump's name).
    static std::string compactStamp(const LocalTime& t);
};
