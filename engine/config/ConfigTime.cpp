/*
 * Reads hours, minutes and seconds out of a ConfigTime through OleDate::timeOfDay. Every accessor
 * redoes that conversion, and a status other than kValid, or a failed conversion, gives -1 for all
 * three.
 */
#include "engine/config/ConfigTime.h"

#include "engine/text/OleDate.h"

namespace {
struct Hms {
    int hours = -1;
    int minutes = -1;
    int seconds = -1;
};

Hms hmsOf(const ConfigTime& time) {
    Hms hms;
    if (time.status != ConfigTime::kValid) return hms;
    // A fresh Hms{} is returned, so values a failed call may have half-written never reach the
    // caller.
    if (!OleDate::timeOfDay(time.value, hms.hours, hms.minutes, hms.seconds)) return Hms{};
    return hms;
}
}  // namespace

ConfigTime ConfigTime::fromHms(int hours, int minutes, int seconds) {
    // For example, (0, 30, 0) gives 1800 / 86400 ≈ 0.0208 of a day.
    return ConfigTime{(hours * 3600.0 + minutes * 60.0 + seconds) / 86400.0, kValid};
}

int ConfigTime::hours() const {
    return hmsOf(*this).hours;
}
int ConfigTime::minutes() const {
    return hmsOf(*this).minutes;
}
int ConfigTime::seconds() const {
    return hmsOf(*this).seconds;
}

double ConfigTime::spanDays() const {
    Hms hms = hmsOf(*this);
    return hms.hours / 24.0 + hms.minutes / 1440.0 + hms.seconds / 86400.0;
}
