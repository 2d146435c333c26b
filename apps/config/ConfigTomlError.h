// ConfigTomlError: one fault found in a configuration document, with where it was found.
//
// Produced by ConfigTomlReader; printed by velquorin-config as "FILE:LINE: FIELD: message". A
// plain value.
#pragma once

#include <string>

struct ConfigTomlError {
    int line = 0;       // 1-based line of the document; 0 when the fault has no place in it
    std::string field;  // the field's path, "connection.smtp_server" or "mailboxes[3].server"
    std::string message;

    // "FILE:LINE: FIELD: message" (without the parts that are empty or zero).
    std::string format(const std::string& sourceName) const {
        std::string text = sourceName;
        if (line > 0) text += ":" + std::to_string(line);
        text += ": ";
        if (!field.empty()) text += field + ": ";
        return text + message;
    }
};
