/*
 * Implements the date field body. The setters store one field and mark the body modified, Parse
 * reads RFC 822 text into the fields, and Assemble writes the fields back out as text. Parse
 * copies the text into a NUL-terminated buffer and hands it to ParseDate, which walks it with
 * DateScanner and skips comments and other bytes between the tokens it wants. Any parse failure
 * resets the fields to the epoch. Calendar conversions go through Julian day numbers, and local
 * offsets come from localtime_r through a one-entry cache kept per thread.
 */
#include "message/VqDateTime.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "message/VqCharClass.h"
#include "message/VqSharedEmpty.h"

VqDateTime::VqDateTime() {
    SetClass(kCidDateTime, "VqDateTime");
}

VqDateTime::VqDateTime(const VqString& str, VqMessageComponent* parent) : VqFieldBody(str, parent) {
    SetClass(kCidDateTime, "VqDateTime");
}

VqDateTime::VqDateTime(const VqDateTime& other) = default;

VqDateTime& VqDateTime::operator=(const VqDateTime& other) = default;

VqDateTime::~VqDateTime() = default;

VqDateTime* VqDateTime::NewDateTime(const VqString& str, VqMessageComponent* parent) {
    return new (std::nothrow) VqDateTime(str, parent);
}

VqMessageComponent* VqDateTime::Clone() const {
    return new VqDateTime(*this);
}

void VqDateTime::SetYear(int year) {
    year_ = year;
    SetModified();
}
void VqDateTime::SetMonth(int month) {
    month_ = month;
    SetModified();
}
void VqDateTime::SetDay(int day) {
    day_ = day;
    SetModified();
}
void VqDateTime::SetHour(int hour) {
    hour_ = hour;
    SetModified();
}
void VqDateTime::SetMinute(int minute) {
    minute_ = minute;
    SetModified();
}
void VqDateTime::SetSecond(int second) {
    second_ = second;
    SetModified();
}
void VqDateTime::SetZone(int zone) {
    zone_ = zone;
    SetModified();
}
void VqDateTime::SetZoneName(const VqString& name) {
    zoneName_ = name;
    SetModified();
}

// This is the fallback for every parse failure; it does not mark the body modified.
void VqDateTime::Reset() {
    year_ = 1970;
    month_ = 1;
    day_ = 1;
    hour_ = minute_ = second_ = 0;
    zone_ = 0;
    zoneName_ = VqSharedEmpty();
}

// Computed in 64 bits so that the products cannot overflow int; for example 1970, 1, 1 gives
// 2440588.
std::int64_t VqDateTime::JulianDayNumber(int year, int month, int day) {
    const std::int64_t y = year, m = month, d = day;
    return d - 32075 + 1461 * (y + 4800 + (m - 14) / 12) / 4 +
           367 * (m - 2 - (m - 14) / 12 * 12) / 12 - 3 * ((y + 4900 + (m - 14) / 12) / 100) / 4;
}

// The inverse of JulianDayNumber: 2440588 gives 1970, 1, 1.
void VqDateTime::DateFromJulianDayNumber(std::int64_t jdn, int* year, int* month, int* day) {
    std::int64_t l = jdn + 68569;
    const std::int64_t n = 4 * l / 146097;
    l = l - (146097 * n + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    *day = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    *month = static_cast<int>(j + 2 - 12 * l);
    *year = static_cast<int>(100 * (n - 49) + i + l);
}

// For 1970-01-01, 2440588 + 1 leaves 4 modulo 7, which is Thursday. The adjustment keeps the
// result in 0..6 for negative day numbers.
int VqDateTime::DayOfTheWeek() const {
    const std::int64_t d = (JulianDayNumber(year_, month_, day_) + 1) % 7;
    return static_cast<int>(d < 0 ? d + 7 : d);
}

namespace {

// The local offset and zone name of one instant. Every new Received stamp starts out dated
// "now" in local time, so a parse asks for the same second many times: the last answer is
// kept per thread and reused while the instant and the TZ setting are the same.
struct LocalZone {
    bool valid = false;
    std::time_t time = 0;
    bool hasTz = false;
    std::string tz;
    std::int64_t offsetSeconds = 0;
    VqString name;
};

// Recomputes only when the instant or the TZ variable differs from the cached call, where TZ
// counts as different if it appears, disappears or changes value. tm_gmtoff and tm_zone are
// platform extensions of struct tm. If localtime_r fails, the offset is 0 and the name is empty.
// The returned reference is overwritten by the next call on the same thread.
const LocalZone& LocalZoneAt(std::time_t t) {
    thread_local LocalZone cache;
    const char* tz = std::getenv("TZ");
    if (cache.valid && cache.time == t && cache.hasTz == (tz != nullptr) &&
        (tz == nullptr || cache.tz == tz))
        return cache;
    cache.valid = true;
    cache.time = t;
    cache.hasTz = tz != nullptr;
    cache.tz = tz != nullptr ? tz : "";
    cache.offsetSeconds = 0;
    cache.name = VqSharedEmpty();
    std::tm tm{};
    if (localtime_r(&t, &tm) != nullptr) {
        cache.offsetSeconds = tm.tm_gmtoff;
        // strnlen bounds the zone name at 100 bytes.
        if (tm.tm_zone != nullptr)
            cache.name =
                VqString(tm.tm_zone, static_cast<VqString::size_type>(strnlen(tm.tm_zone, 100)));
    }
    return cache;
}

}  // namespace

// Shifts the instant by the local offset, then splits it into whole days and seconds of the day.
void VqDateTime::FromCalendarTime(std::int64_t time, bool local) {
    static const VqString utc("UTC");
    std::int64_t offsetSeconds = 0;
    const VqString* name = &utc;
    if (local) {
        const LocalZone& zone = LocalZoneAt(static_cast<std::time_t>(time));
        offsetSeconds = zone.offsetSeconds;
        name = &zone.name;
    }
    const std::int64_t shifted = time + offsetSeconds;
    std::int64_t days = shifted / 86400;
    std::int64_t rest = shifted % 86400;
    // Division truncates toward zero, so instants before 1970 need a borrow. Time -1 gives days 0
    // and rest -1, which is corrected to day -1 and 86399 seconds, that is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    DateFromJulianDayNumber(days + 2440588, &year_, &month_, &day_);
    hour_ = static_cast<int>(rest / 3600);
    minute_ = static_cast<int>(rest / 60 % 60);
    second_ = static_cast<int>(rest % 60);
    // A local offset of 3600 seconds is stored as zone 60.
    zone_ = static_cast<int>(offsetSeconds / 60);
    zoneName_ = *name;
    SetModified();
}

// Subtracting the zone turns local wall time back into UTC: 01:00 at zone +60 is 00:00 UTC.
std::int64_t VqDateTime::AsCalendarTime() const {
    const std::int64_t days = JulianDayNumber(year_, month_, day_) - 2440588;
    return days * 86400 + hour_ * 3600 + minute_ * 60 + second_ -
           static_cast<std::int64_t>(zone_) * 60;
}

namespace {

// The ')' that closes the comment opened at open, or the terminating NUL when it never closes.
// Comments nest, and a backslash makes the byte after it ordinary.
const char* CommentEnd(const char* open) {
    int depth = 0;
    const char* p = open;
    // depth counts the nesting: for '(a (b) c) x' the ')' after c brings depth back to 0 and is
    // the byte returned.
    for (; *p != '\0'; ++p) {
        if (*p == '\\') {
            if (p[1] == '\0') break;
            ++p;
        } else if (*p == '(') {
            ++depth;
        } else if (*p == ')' && --depth == 0) {
            return p;
        }
    }
    // Reached only at the NUL, so strlen is 0 here. This includes a backslash that ends the text.
    return p + std::strlen(p);
}

// The lenient RFC 822 date scanner over a NUL-terminated copy of the text. Every skip steps
// over parenthesised comments whole.
class DateScanner {
public:
    explicit DateScanner(const char* p) : p_(p) {}

    // Returns true with the cursor on the first byte for which stop holds, and false when the text
    // ends first. A comment is jumped over whole, even if its bytes would match.
    template <typename Pred>
    bool SkipUntil(Pred stop) {
        while (*p_ != '\0') {
            if (stop(*p_)) return true;
            if (*p_ == '(')
                SkipComment();
            else
                ++p_;
        }
        return false;
    }

    // Reads at least 1 and at most max digits; -1 when there is no digit.
    int Digits(int max, int* count = nullptr) {
        int value = 0;
        int n = 0;
        while (n < max && IsDigit(*p_)) {
            value = value * 10 + (*p_ - '0');
            ++p_;
            ++n;
        }
        if (count != nullptr) *count = n;
        return n == 0 ? -1 : value;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

    // Returns a reference to the cursor, so ParseDate can move it directly between skips.
    const char*& Pos() { return p_; }

private:
    // Moves past the closing ')', or stays on the NUL of an unclosed comment.
    void SkipComment() {
        p_ = CommentEnd(p_);
        if (*p_ != '\0') ++p_;
    }

    const char* p_;
};

// Compares only as many bytes as name has. A shorter p stops at its NUL, which differs from every
// letter of name.
bool PrefixNoCase(const char* p, const char* name) {
    for (; *name != '\0'; ++p, ++name)
        if (VqCharClass::ToLower(*p) != VqCharClass::ToLower(*name)) return false;
    return true;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

struct ZoneName {
    const char* name;
    int minutes;
};
// Offsets are in minutes east of UTC, so EST at -300 is five hours west.
const ZoneName kZones[] = {{"UT", 0},     {"GMT", 0},    {"EST", -300}, {"EDT", -240},
                           {"CST", -360}, {"CDT", -300}, {"MST", -420}, {"MDT", -360},
                           {"PST", -480}, {"PDT", -420}};

// At most this much of the zone's comment is kept as its name.
constexpr std::ptrdiff_t kZoneNameMax = 19;

// Filled by ParseDate. zoneName points into the scanned text rather than holding a copy, so it is
// valid only while that buffer lives.
struct Parsed {
    int year, month, day, hour, minute, second, zone;
    const char* zoneName;
    int zoneNameLength;
};

// Finds tokens in a fixed order: day, month name, year, hour, minute, optional seconds, zone, and
// an optional zone comment. Bytes in between, such as a weekday name or commas, are skipped. A
// missing token or an out-of-range value returns false. For example 'Tue, 3 Mar 98 14:05 -0130
// (x)' gives day 3, month 3, year 1998, 14:05:00, zone -90 and name 'x'.
bool ParseDate(const char* text, Parsed* out) {
    DateScanner s(text);
    const char*& p = s.Pos();
    if (!s.SkipUntil(DateScanner::IsDigit)) return false;
    out->day = s.Digits(2);
    if (out->day < 1 || out->day > 31) return false;
    // Every month name starts with a letter from A to S, so this stops at the next possible month.
    if (!s.SkipUntil([](char c) { return (c >= 'A' && c <= 'S') || (c >= 'a' && c <= 's'); }))
        return false;
    out->month = 0;
    // Only the first three letters are compared, so 'March' and 'mar' both give 3.
    for (int m = 0; m < 12; ++m)
        if (PrefixNoCase(p, kMonths[m])) out->month = m + 1;
    if (out->month == 0) return false;
    p += 3;
    if (!s.SkipUntil(DateScanner::IsDigit)) return false;
    out->year = s.Digits(4);
    // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950. Four-digit years stay as
    // they are, and so does a three-digit year such as 100.
    if (out->year < 50)
        out->year += 2000;
    else if (out->year < 100)
        out->year += 1900;
    if (!s.SkipUntil(DateScanner::IsDigit)) return false;
    out->hour = s.Digits(2);
    // The digit skip just before guarantees at least one digit, so hour is never -1. A ':' must
    // come before the minutes.
    if (out->hour > 23 || !s.SkipUntil([](char c) { return c == ':'; }) ||
        !s.SkipUntil(DateScanner::IsDigit))
        return false;
    out->minute = s.Digits(2);
    if (out->minute > 59) return false;
    auto zoneStart = [](char c) { return c == '+' || c == '-' || DateScanner::IsLetter(c); };
    // Seconds are optional: a ':' next means seconds follow, otherwise the next sign or letter
    // starts the zone.
    if (!s.SkipUntil([&](char c) { return c == ':' || zoneStart(c); })) return false;
    out->second = 0;
    if (*p == ':') {
        ++p;
        out->second = s.Digits(2);
        if (out->second < 0 || out->second > 59) return false;
        if (!s.SkipUntil(zoneStart)) return false;
    }
    // A numeric zone needs exactly four digits. Extra digits are consumed but make the count check
    // fail. '+0530' gives 5 * 60 + 30 = 330.
    if (*p == '+' || *p == '-') {
        const int sign = *p == '-' ? -1 : 1;
        if (!s.SkipUntil(DateScanner::IsDigit)) return false;
        int count = 0;
        int hhmm = 0;
        while (DateScanner::IsDigit(*p)) {
            if (++count <= 4) hhmm = hhmm * 10 + (*p - '0');
            ++p;
        }
        if (count != 4) return false;
        out->zone = sign * (hhmm / 100 * 60 + hhmm % 100);
    } else {
        bool named = false;
        // Named zones are tried before single military letters, so 'EST' is not taken as the
        // letter E.
        for (const ZoneName& z : kZones) {
            if (PrefixNoCase(p, z.name)) {
                out->zone = z.minutes;
                p += std::strlen(z.name);
                named = true;
                break;
            }
        }
        if (!named) {
            // RFC 822 military zones, with the signs as RFC 822 wrote them.
            const char c = *p;
            if (c == 'Z')
                out->zone = 0;
            else if (c >= 'A' && c <= 'I')
                out->zone = -(c - 'A' + 1) * 60;
            else if (c >= 'K' && c <= 'M')
                out->zone = -(c - 'K' + 10) * 60;
            else if (c >= 'N' && c <= 'Y')
                out->zone = (c - 'N' + 1) * 60;
            else
                return false;
            ++p;
        }
    }
    out->zoneName = nullptr;
    out->zoneNameLength = 0;
    // A comment anywhere after the zone supplies the name without its parentheses, cut to
    // kZoneNameMax bytes. '(Pacific Standard Time)' keeps 'Pacific Standard Ti'.
    if (const char* open = std::strchr(p, '(')) {
        const char* name = open + 1;
        const std::ptrdiff_t n = CommentEnd(open) - name;
        out->zoneName = name;
        out->zoneNameLength = static_cast<int>(n < kZoneNameMax ? n : kZoneNameMax);
    }
    return true;
}

}  // namespace

void VqDateTime::Parse() {
    // Cleared first so that the fields count as matching the text, also on the failure paths that
    // reset them.
    isModified_ = false;
    // The scanner wants a NUL-terminated text: short dates are copied on the stack.
    char small[80];
    std::unique_ptr<char[]> large;
    char* text = small;
    const VqString::size_type n = string_.length();
    // A text of 80 bytes or more leaves no room for the NUL in small, so it goes to the heap. A
    // failed heap allocation counts as a parse failure.
    if (n >= sizeof small) {
        large.reset(new (std::nothrow) char[static_cast<std::size_t>(n) + 1]);
        if (!large) {
            Reset();
            return;
        }
        text = large.get();
    }
    // copy adds no terminator, hence the explicit NUL.
    string_.copy(text, n);
    text[n] = '\0';
    Parsed parsed{};
    if (!ParseDate(text, &parsed)) {
        Reset();
        return;
    }
    year_ = parsed.year;
    month_ = parsed.month;
    day_ = parsed.day;
    hour_ = parsed.hour;
    minute_ = parsed.minute;
    second_ = parsed.second;
    zone_ = parsed.zone;
    // zoneName points into text, so it is copied into a VqString before the buffer is released.
    zoneName_ =
        parsed.zoneName == nullptr
            ? VqSharedEmpty()
            : VqString(parsed.zoneName, static_cast<VqString::size_type>(parsed.zoneNameLength));
}

// Formats the fields without range checks. The weekday is recomputed from the date, not kept from
// the parsed text.
void VqDateTime::Assemble() {
    const int absZone = zone_ < 0 ? -zone_ : zone_;
    char buf[128];
    // The month index is wrapped into 0..11 so kMonths is never read out of range: month 13 prints
    // Jan and month 0 prints Dec. Zone -300 prints '-0500'.
    std::snprintf(buf, sizeof buf, "%s, %d %s %4d %02d:%02d:%02d %c%02d%02d", kDays[DayOfTheWeek()],
                  day_, kMonths[((month_ - 1) % 12 + 12) % 12], year_, hour_, minute_, second_,
                  zone_ >= 0 ? '+' : '-', absZone / 60 % 24, absZone % 60);
    VqString text(buf);
    if (!zoneName_.empty()) {
        text.append(" (");
        text.append(zoneName_);
        text.append(")");
    }
    // The text now matches the fields, so the body is no longer modified.
    string_ = text;
    isModified_ = false;
}
