/*
 * Turns a UTC time and an offset into calendar fields and formats them, with the process and
 * thread ids, into the dump file name in a buffer the caller supplies. Both functions work only on
 * integers and stack memory, so they can run inside a signal handler.
 */
#include "support/DumpName.h"

namespace {

// Appends the decimal digits of `value`, at least `width` of them (zero-padded).
bool appendNumber(char*& at, char* end, long value, int width) {
    char digits[24];
    int count = 0;
    bool negative = value < 0;
    unsigned long magnitude =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count < width) digits[count++] = '0';
    if (negative) digits[count++] = '-';
    // Digits are built in reverse, and nothing is written when they do not fit. For example, 7
    // with width 2 becomes "07", and -5 with width 2 becomes "-05".
    if (end - at < count) return false;
    while (count > 0) *at++ = digits[--count];
    return true;
}

bool appendText(char*& at, char* end, const char* text) {
    for (; *text; ++text) {
        if (at == end) return false;
        *at++ = *text;
    }
    return true;
}

}  // namespace

DumpTime dumpTimeFromUtc(std::time_t utcSeconds, long utcOffsetSeconds) {
    long long local = static_cast<long long>(utcSeconds) + utcOffsetSeconds;
    // Floor division puts times before 1970 on the previous day. For example, local = -1 gives
    // days = -1 and secondsOfDay = 86399.
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long long secondsOfDay = local - days * 86400;
    // Civil date from a day count since 1970-01-01 (proleptic Gregorian calendar).
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
    return DumpTime{year,
                    month,
                    day,
                    static_cast<int>(secondsOfDay / 3600),
                    static_cast<int>(secondsOfDay / 60 % 60),
                    static_cast<int>(secondsOfDay % 60)};
}

std::size_t formatDumpName(char* out, std::size_t size, const DumpTime& when, long processId,
                           long threadId) {
    if (size == 0) return 0;
    char* at = out;
    // end leaves one byte for the NUL. If any piece runs over, out is emptied and 0 is returned.
    char* end = out + size - 1;  // room for the NUL
    bool fits = appendText(at, end, "VLQR-") && appendNumber(at, end, when.year, 4) &&
                appendNumber(at, end, when.month, 2) && appendNumber(at, end, when.day, 2) &&
                appendText(at, end, "-") && appendNumber(at, end, when.hour, 2) &&
                appendNumber(at, end, when.minute, 2) && appendNumber(at, end, when.second, 2) &&
                appendText(at, end, "-") && appendNumber(at, end, processId, 0) &&
                appendText(at, end, "-") && appendNumber(at, end, threadId, 0) &&
                appendText(at, end, ".dmp");
    if (!fits) {
        out[0] = '\0';
        return 0;
    }
    *at = '\0';
    return static_cast<std::size_t>(at - out);
}
