/*
 * Keeps a settable local time behind a mutex. advanceSeconds turns the date into a day count
 * through CivilCalendar, adds the offset in seconds, and converts back.
 */
#include "testing/doubles/ManualClock.h"

#include "platform/CivilCalendar.h"

ManualClock::ManualClock(const LocalTime& start) : now_(start) {}

LocalTime ManualClock::now() const {
    MutexLock lock(mutex_);
    return now_;
}

void ManualClock::set(const LocalTime& time) {
    MutexLock lock(mutex_);
    now_ = time;
}

void ManualClock::advanceSeconds(long long seconds) {
    MutexLock lock(mutex_);
    long long total = CivilCalendar::daysFromCivil(now_.year, now_.month, now_.day) * 86400 +
                      now_.hour * 3600LL + now_.minute * 60LL + now_.second + seconds;
    long long days = total / 86400;
    long long rest = total % 86400;
    // % truncates toward zero, so a total of -1 gives rest -1; borrowing a day makes it 86399,
    // which is 23:59:59 of the previous day.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    CivilCalendar::civilFromDays(days, now_.year, now_.month, now_.day);
    now_.hour = static_cast<int>(rest / 3600);
    now_.minute = static_cast<int>(rest / 60 % 60);
    now_.second = static_cast<int>(rest % 60);
}
