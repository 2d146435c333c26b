// DecimalText: the lenient readings of a decimal number used by the configuration and the spool.
//
// Never fails and never overflows: out-of-range values saturate. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string_view>

class DecimalText {
public:
    // The leading decimal digits of `text` (no sign, no blanks); 0 when there are none.
    static std::int32_t leadingDigits(std::string_view text);
    // As atoi and scanf's "%d": optional blanks, an optional sign, then digits. `ok` is false
    // when no digit was found (the value is then 0).
    static std::int64_t scanInteger(std::string_view text, bool& ok);
    static std::int64_t scanInteger(std::string_view text) {
        bool ok = false;
        return scanInteger(text, ok);
    }
};
