// VqDateTime: the body of Date and Resent-Date and the date of a Received stamp: an RFC 822
// date read leniently (a date that does not parse becomes 1970-01-01 00:00:00 +0000) and written
// back as "Thu, 1 Jan 1970 00:00:00 +0000". Dates convert to and from Julian day numbers;
// local time comes from the operating system's time-zone rules. Same threading rules as
// VqMessageComponent.
#pragma once

#include <cstdint>
#include <ctime>

#include "message/VqFieldBody.h"

class VqDateTime : public VqFieldBody {
public:
    // Holds 1970-01-01 00:00:00, zone 0, until set.
    VqDateTime();
    VqDateTime(const VqString& str, VqMessageComponent* parent = nullptr);
    VqDateTime(const VqDateTime& other);
    VqDateTime& operator=(const VqDateTime& other);
    ~VqDateTime() override;

    // Returns null when memory runs out; the caller owns the result.
    static VqDateTime* NewDateTime(const VqString& str, VqMessageComponent* parent);

    void Parse() override;
    void Assemble() override;
    VqMessageComponent* Clone() const override;

    int Year() const { return year_; }
    int Month() const { return month_; }
    int Day() const { return day_; }
    int Hour() const { return hour_; }
    int Minute() const { return minute_; }
    int Second() const { return second_; }
    // Offset from UTC in minutes, east positive.
    int Zone() const { return zone_; }
    const VqString& ZoneName() const { return zoneName_; }
    void SetYear(int year);
    void SetMonth(int month);
    void SetDay(int day);
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetSecond(int second);
    void SetZone(int zone);
    void SetZoneName(const VqString& name);

    // 0 for Sunday.
    int DayOfTheWeek() const;
    // Sets the fields from seconds since 1970-01-01 00:00:00 UTC, as UTC (zone 0, "UTC") or as
    // local time (zone and name from the operating system for that instant).
    void FromCalendarTime(std::int64_t time, bool local);
    // Seconds since 1970-01-01 00:00:00 UTC of the date and zone held.
    std::int64_t AsCalendarTime() const;

    // Fliegel and Van Flandern: day 2440588 is 1970-01-01.
    static std::int64_t JulianDayNumber(int year, int month, int day);
    static void DateFromJulianDayNumber(std::int64_t jdn, int* year, int* month, int* day);

private:
    void Reset();

    int year_ = 1970;
    int month_ = 1;
    int day_ = 1;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int zone_ = 0;
    VqString zoneName_;

    friend class VqStamp;
};
