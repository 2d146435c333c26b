/*
 * Converts between LocalTime fields and OLE automation dates by counting civil days from
 * 1899-12-30. The time of day is stored as a fraction whose sign follows the day count. split()
 * checks, rounds and separates each value, and both readers build on it.
 */
#include "engine/text/OleDate.h"

#include <cmath>

#include "platform/CivilCalendar.h"

namespace {
// Half a second in days, added away from zero before truncation so a value rounds to the nearest
// second.
constexpr double kHalfSecond = 1.0 / (2.0 * 86400.0);

long long epochDay() {
    static const long long day = CivilCalendar::daysFromCivil(1899, 12, 30);
    return day;
}

// Splits a date into whole days (counted as the format counts them) and seconds of the day.
bool split(double date, long long& days, long& secondsOfDay) {
    if (!std::isfinite(date) || date < OleDate::kMin || date > OleDate::kMax) return false;
    double rounded = date >= 0 ? date + kHalfSecond : date - kHalfSecond;
    double whole = std::trunc(rounded);
    // The fraction is taken as absolute. For -1.25 the whole part is -1 and the fraction 0.25,
    // which gives 1899-12-29 06:00.
    double fraction = std::fabs(rounded - whole);
    days = static_cast<long long>(whole);
    secondsOfDay = static_cast<long>(fraction * 86400.0);
    // Keeps floating error from pushing the product to 86400, which would read as the next day.
    if (secondsOfDay > 86399) secondsOfDay = 86399;
    return true;
}
}  // namespace

double OleDate::fromLocalTime(const LocalTime& time) {
    long long days = CivilCalendar::daysFromCivil(time.year, time.month, time.day) - epochDay();
    double fraction = (time.hour * 3600.0 + time.minute * 60.0 + time.second) / 86400.0;
    // A negative day count subtracts the fraction, so -1 days at 06:00 becomes -1.25.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::optional<LocalTime> OleDate::toLocalTime(double date) {
    long long days = 0;
    long seconds = 0;
    if (!split(date, days, seconds)) return std::nullopt;
    LocalTime time;
    CivilCalendar::civilFromDays(days + epochDay(), time.year, time.month, time.day);
    time.hour = static_cast<int>(seconds / 3600);
    time.minute = static_cast<int>(seconds / 60 % 60);
    time.second = static_cast<int>(seconds % 60);
    return time;
}

bool OleDate::timeOfDay(double date, int& hours, int& minutes, int& seconds) {
    long long days = 0;
    long secondsOfDay = 0;
    if (!split(date, days, secondsOfDay)) return false;
    hours = static_cast<int>(secondsOfDay / 3600);
    minutes = static_cast<int>(secondsOfDay / 60 % 60);
    seconds = static_cast<int>(secondsOfDay % 60);
    return true;
}
