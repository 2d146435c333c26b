// ServiceLine: one line of the service's output with what the journal keeps beside the text:
// its priority (syslog levels, as journald and `journalctl -p` use them) and, for a step of a
// mailbox's download, the mailbox and its server as fields of their own. A plain value.
#pragma once

#include <string>
#include <string_view>

struct ServiceLine {
    static constexpr int kError = 3;
    static constexpr int kWarning = 4;
    static constexpr int kNotice = 5;
    static constexpr int kInfo = 6;

    int priority = kInfo;
    std::string text;
    std::string server;   // empty when the line is not about one server
    std::string mailbox;  // empty when the line is not about one mailbox

    // The priority of a step as the activity list shows it: its failure texts are errors, a
    // message kept for the next attempt is a warning, everything else is information.
    static int priorityOfStep(std::string_view description);
};
