/*
 * Renders LocalTime fields with snprintf into stack buffers. The buffers are wider than the widest
 * int fields a format can print, so out-of-range values are still printed whole.
 */
#include "engine/text/TimeText.h"

#include <cstdio>

namespace {
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

std::string TimeText::clock(const LocalTime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

std::string TimeText::dayMonthClock(const LocalTime& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d", t.day, t.month, t.hour, t.minute,
                  t.second);
    return text;
}

std::string TimeText::logDate(const LocalTime& t) {
    const char* month = (t.month >= 1 && t.month <= 12) ? kMonths[t.month - 1] : "???";
    char text[48];
    // %04d pads the year but never cuts it: year 12345 prints five digits.
    std::snprintf(text, sizeof text, "%02d%s%04d", t.day, month, t.year);
    return text;
}

std::string TimeText::compactStamp(const LocalTime& t) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}
