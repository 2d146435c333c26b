// Small helpers shared by the message model tests.
#pragma once

#include <string>

#include "message/VqString.h"

inline std::string S(const VqString& s) {
    return std::string(s.data(), s.length());
}
