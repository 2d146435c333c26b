// ConfigTime: an interval of the configuration, stored as a time of day (OLE date plus status).
//
// Only the time of day of `value` counts, in whole hours, minutes and seconds; a status other
// than kValid makes each of them read -1. A plain 12-byte record value; not synchronised.
#pragma once

#include <cstdint>

struct ConfigTime {
    static constexpr std::int32_t kValid = 0;
    static constexpr std::int32_t kInvalid = 1;
    static constexpr std::int32_t kNull = 2;

    double value = 0.0;
    std::int32_t status = kValid;

    // A valid interval of the given time of day (01:00:00 is 1/24).
    static ConfigTime fromHms(int hours, int minutes, int seconds);

    // -1 each when the status is not kValid, or when `value` is no usable date (NaN, out of range).
    int hours() const;
    int minutes() const;
    int seconds() const;

    // The span the interval stands for, hours/24 + minutes/1440 + seconds/86400 days, with the
    // -1s of an invalid interval taken as they are (a negative span of 1 h 1 min 1 s).
    double spanDays() const;

    friend bool operator==(const ConfigTime&, const ConfigTime&) = default;
};
