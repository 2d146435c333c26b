/*
 * Tests the date and time helpers. OleDate converts a LocalTime to and from a count of days since
 * 30 December 1899, with the time of day as the fraction. TimeText formats times with fixed
 * English month names, and ManualClock steps a set time by seconds across the ends of days, months
 * and years.
 */
#include <gtest/gtest.h>

#include "engine/text/OleDate.h"
#include "engine/text/TimeText.h"
#include "testing/doubles/ManualClock.h"

namespace {

TEST(OleDate, CountsDaysFrom30December1899) {
    struct Case {
        LocalTime time;
        double date;
    };
    // Before day 0 the fraction still counts forward in time: 29 December at 06:00 is -1.25 and at
    // 18:00 is -1.75, so the time of day is read from the size of the fraction and not from its
    // signed value.
    const Case cases[] = {
        {LocalTime{1899, 12, 30}, 0.0},       {LocalTime{1899, 12, 31, 12}, 1.5},
        {LocalTime{1900, 1, 1}, 2.0},         {LocalTime{1899, 12, 29, 6}, -1.25},
        {LocalTime{1899, 12, 29, 18}, -1.75}, {LocalTime{2026, 12, 5, 18}, 46361.75},
        {LocalTime{2000, 2, 29}, 36585.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(OleDate::fromLocalTime(c.time), c.date) << c.date;
        auto back = OleDate::toLocalTime(c.date);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.time) << c.date;
    }
}

TEST(OleDate, AddingAnIntervalCrossesMidnightAndRoundsToTheSecond) {
    double now = OleDate::fromLocalTime(LocalTime{2026, 12, 31, 23, 30, 0});
    // One hour is 1/24 of a day, so 23:30 on 31 December moves to 00:30 on 1 January of the next
    // year.
    auto next = OleDate::toLocalTime(now + 1.0 / 24);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, (LocalTime{2027, 1, 1, 0, 30, 0}));
    // 10050 seconds after 20:00:00.
    next =
        OleDate::toLocalTime(OleDate::fromLocalTime(LocalTime{2026, 6, 1, 20}) + 10050.0 / 86400);
    // 10050 s is 2 h 47 min 30 s, and that fraction of a day is not exact in binary, so only
    // rounding to the second lands on 22:47:30.
    EXPECT_EQ(*next, (LocalTime{2026, 6, 1, 22, 47, 30}));
    // Day counts this far from day 0 give no time at all instead of a wrapped date.
    EXPECT_FALSE(OleDate::toLocalTime(1e9).has_value());
    EXPECT_FALSE(OleDate::toLocalTime(-1e9).has_value());
}

TEST(TimeText, FormatsWithEnglishMonthsWhateverTheLocale) {
    EXPECT_EQ(TimeText::logDate(LocalTime{2026, 12, 5}), "05Dec2026");
    EXPECT_EQ(TimeText::logDate(LocalTime{2027, 1, 31}), "31Jan2027");
    EXPECT_EQ(TimeText::clock(LocalTime{2026, 1, 1, 9, 5, 3}), "09:05:03");
    EXPECT_EQ(TimeText::dayMonthClock(LocalTime{2026, 3, 7, 23, 59, 59}), "07-03 23:59:59");
    EXPECT_EQ(TimeText::compactStamp(LocalTime{2013, 3, 7, 9, 5, 3}), "20130307-090503");
}

TEST(ManualClock, StepsAcrossDaysMonthsAndLeapYears) {
    ManualClock clock(LocalTime{2024, 2, 28, 23, 59, 59});
    clock.advanceSeconds(2);
    // 2024 is a leap year, so two seconds past 28 February 23:59:59 lands on 29 February.
    EXPECT_EQ(clock.now(), (LocalTime{2024, 2, 29, 0, 0, 1}));
    clock.advanceSeconds(86400);
    EXPECT_EQ(clock.now(), (LocalTime{2024, 3, 1, 0, 0, 1}));
    clock.advanceSeconds(-2);
    EXPECT_EQ(clock.now(), (LocalTime{2024, 2, 29, 23, 59, 59}));
    clock.set(LocalTime{2026, 12, 31, 23, 0, 0});
    clock.advanceSeconds(3600);
    // One hour past 23:00 on 31 December rolls over into the next year.
    EXPECT_EQ(clock.now(), (LocalTime{2027, 1, 1}));
}

}  // namespace
