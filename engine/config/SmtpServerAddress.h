// SmtpServerAddress: the local SMTP server setting split into host and port.
//
// "host", "host:2525" or "host:" (a bare colon keeps port 25). A plain value; any thread.
#pragma once

#include <string>
#include <string_view>

struct SmtpServerAddress {
    std::string host;  // at most 63 characters
    int port = 25;

    // The host is the text (at most 63 characters) up to its first ':'; when at least one
    // character follows that ':', the port is the number after it read as atoi reads it
    // (blanks, sign, digits; no digits give 0), saturated to the int range.
    static SmtpServerAddress parse(std::string_view setting);
};
