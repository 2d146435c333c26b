/*
 * Formats a status as "OK", the message alone, or message, full stop and advice.
 */
#include "engine/oauth/OAuthStatus.h"

std::string OAuthStatus::toString() const {
    if (ok()) return "OK";
    if (advice_.empty()) return message_;
    std::string text = message_;
    if (!text.empty() && text.back() != '.') text.push_back('.');
    return text + " " + advice_;
}
