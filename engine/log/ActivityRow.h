// ActivityRow: one row of an activity list, as the window shows it, with what the window keeps
// beside it: the queue pair the row is a step of and the row's number in its list.
//
// A plain value, copied freely between threads.
#pragma once

#include <cstdint>
#include <string>

struct ActivityRow {
    std::string time;         // "%d-%m %H:%M:%S", local time of the call
    std::string type;         // "POP3", "SMTP" or "DUN"
    std::string server;       // may be empty
    std::string name;         // may be empty
    std::string description;  // the message
    // The base name of the queue pair ("0-12") whose download or delivery the row is a step of;
    // empty for a row of no message. Not shown: "Trace message" follows it.
    std::string pair{};
    // Counts the rows of its list from 1, so that a later change can name the row.
    std::uint64_t number = 0;

    bool operator==(const ActivityRow&) const = default;
};
