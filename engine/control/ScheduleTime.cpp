/*
 * Turns clock readings into OleDate day counts, compares them with a half-second tolerance and
 * formats them as clock text.
 */
#include "engine/control/ScheduleTime.h"

#include "engine/text/OleDate.h"
#include "engine/text/TimeText.h"

double ScheduleTime::now(const Clock& clock) {
    return OleDate::fromLocalTime(clock.now());
}

double ScheduleTime::after(const Clock& clock, const ConfigTime& interval) {
    return now(clock) + interval.spanDays();
}

bool ScheduleTime::isBefore(double time, double other) {
    // Days become seconds: times 1/86400 day apart give 1.0, so true; equal times give 0, false.
    return (other - time) * 86400.0 >= 0.5;
}

std::string ScheduleTime::clockText(double time) {
    return TimeText::clock(OleDate::toLocalTime(time).value_or(LocalTime{1899, 12, 30}));
}
