// ActivityRow: one row of an activity list, as the window shows it.
//
// A plain value, copied freely between threads.
#pragma once

#include <string>

struct ActivityRow {
    std::string time;         // "%d-%m %H:%M:%S", local time of the call
    std::string type;         // "POP3", "SMTP" or "DUN"
    std::string server;       // may be empty
    std::string name;         // may be empty
    std::string description;  // the message

    bool operator==(const ActivityRow&) const = default;
};
