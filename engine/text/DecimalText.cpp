/*
 * Parses decimal digits by hand into an int64 accumulator clamped at a cap, so neither reading can
 * overflow.
 */
#include "engine/text/DecimalText.h"

#include <limits>

namespace {
// A sixteenth of the int64 maximum: once a value is clamped here, value * 10 + 9 still fits, so
// the next digit cannot overflow before it is clamped again.
constexpr std::int64_t kCap = std::numeric_limits<std::int64_t>::max() / 16;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads digits from `i`, saturating at kCap.
std::int64_t digits(std::string_view text, std::size_t& i) {
    std::int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        if (value > kCap) value = kCap;
        ++i;
    }
    return value;
}
}  // namespace

std::int32_t DecimalText::leadingDigits(std::string_view text) {
    std::size_t i = 0;
    std::int64_t value = digits(text, i);
    // Values above the int32 maximum, such as "99999999999", come back as 2147483647.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::int64_t DecimalText::scanInteger(std::string_view text, bool& ok) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t start = i;
    std::int64_t value = digits(text, i);
    // ok tells only whether a digit followed the optional blanks and sign, so "-" alone gives ok
    // false and 0.
    ok = i > start;
    return negative ? -value : value;
}
