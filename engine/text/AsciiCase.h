// AsciiCase: case mapping of whole texts, ASCII letters only, whatever the process locale, so that
// addresses, server names and queue lines come out the same on every machine. Every other byte
// is kept as it is. Pure functions, any thread.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "message/VqCharClass.h"

namespace AsciiCase {

inline std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), VqCharClass::ToUpper);
    return out;
}

inline std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), VqCharClass::ToLower);
    return out;
}

// True when upper-casing would change the text.
inline bool hasLower(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return VqCharClass::ToUpper(c) != c; });
}

}  // namespace AsciiCase
